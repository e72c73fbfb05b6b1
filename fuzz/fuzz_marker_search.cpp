// The callers-log scan's block-at-a-time cutting: the marker search (byte by
// byte, 16 and 32 bytes at a time) and the piece cutter, against the plain
// rule they stand for. A piece ends right after a line feed or after 81
// bytes, whichever comes first; a last stretch without a line feed is a
// piece only at the end of the file; the marker piece is the first piece
// that begins a line and is "CALLER #<number>" and a line end (CR LF or
// LF) ignoring letter case.
//
// Input: caller number (4 bytes, little-endian; the low bit of a fifth byte
// says the buffer ends the file) @@@@ buffer. The buffer is copied into
// memory of exactly its size, so that a read past its end is seen.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "marker_search.h"
#include "pieces.h"
#include "log_models.h"
#include "fuzz_input.h"

using fuzz_support::require;

namespace {

using log_models::Piece;

std::string describe(const MarkerSearch::Found& f) {
  return std::string(f.found ? "found" : "not found") + ", " + std::to_string(f.pieces) + " pieces, " +
         std::to_string(f.bytes) + " bytes";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 2);
  uint32_t number = 0;
  for (size_t i = 0; i < 4 && i < parts[0].size(); ++i) number |= uint32_t{static_cast<unsigned char>(parts[0][i])} << (8 * i);
  const bool last = parts[0].size() > 4 && (parts[0][4] & 1) != 0;
  char marker[80];
  std::snprintf(marker, sizeof marker, "CALLER #%ld", static_cast<long>(static_cast<int32_t>(number)));

  const std::size_t length = parts[1].size();
  std::unique_ptr<char[]> buffer(new char[length == 0 ? 1 : length]);
  std::memcpy(buffer.get(), parts[1].data(), length);

  const std::vector<Piece> cut_pieces = log_models::pieces(buffer.get(), length, last);
  std::vector<Piece> visited;
  const std::size_t handed_out =
      pieces::for_each(buffer.get(), length, last, [&](const char* piece, std::size_t n, bool begins_line) {
        visited.push_back({static_cast<std::size_t>(piece - buffer.get()), n, begins_line});
        return true;
      });
  require(visited.size() == cut_pieces.size(), "for_each cut " + std::to_string(visited.size()) + " pieces, not " +
                                                   std::to_string(cut_pieces.size()));
  for (std::size_t i = 0; i < visited.size(); ++i)
    require(visited[i].start == cut_pieces[i].start && visited[i].size == cut_pieces[i].size &&
                visited[i].begins_line == cut_pieces[i].begins_line,
            "for_each piece " + std::to_string(i + 1) + " differs");
  const std::size_t cut_bytes = cut_pieces.empty() ? 0 : cut_pieces.back().start + cut_pieces.back().size;
  require(handed_out == cut_bytes, "for_each handed out " + std::to_string(handed_out) + " bytes");

  const MarkerSearch search(marker);
  const MarkerSearch::Found expected = log_models::find_marker(parts[1], marker, last);
  for (MarkerSearch::Scan scan : {MarkerSearch::Scan::kBytes, MarkerSearch::Scan::k16, MarkerSearch::Scan::k32}) {
    if (!MarkerSearch::has(scan)) continue;
    const MarkerSearch::Found got = search.find_with(scan, buffer.get(), length, last);
    require(got.found == expected.found && got.pieces == expected.pieces && got.bytes == expected.bytes,
            "scan " + std::to_string(static_cast<int>(scan)) + ": " + describe(got) + ", expected " + describe(expected));
  }
  return 0;
}
