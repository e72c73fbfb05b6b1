// The reference models of the callers-log scans, for the unit tests and the
// fuzz targets alike: the plain rules for cutting a log into pieces, for
// finding a caller's marker line and for counting pieces one by one, which
// the bulk scans are checked against; and random logs that hold every kind
// of line, long lines and damaged bytes among them.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ascii.h"
#include "log_line.h"
#include "marker_search.h"
#include "pieces.h"

namespace log_models {

struct Piece {
  std::size_t start, size;
};

// The pieces of a buffer as a line read with room for 81 characters gives
// them, one memchr at a time: a piece ends after a line feed or after 81
// bytes, and a stretch without a line feed at the end of the buffer is a
// whole piece only at the end of the file (`last`).
inline std::vector<Piece> pieces(const char* data, std::size_t size, bool last) {
  std::vector<Piece> out;
  std::size_t start = 0;
  while (start < size) {
    const std::size_t window = std::min(size - start, pieces::kPieceMax);
    const void* feed = std::memchr(data + start, '\n', window);
    std::size_t length;
    if (feed != nullptr)
      length = static_cast<std::size_t>(static_cast<const char*>(feed) - (data + start)) + 1;
    else if (window == pieces::kPieceMax || last)
      length = window;
    else
      break;  // an unfinished piece, left for the next buffer
    out.push_back({start, length});
    start += length;
  }
  return out;
}

// The texts of the pieces of a whole file.
inline std::vector<std::string> pieces_of(const std::string& text) {
  std::vector<std::string> out;
  for (const Piece& p : pieces(text.data(), text.size(), true)) out.push_back(text.substr(p.start, p.size));
  return out;
}

// The next caller's marker line: "CALLER #", digits, CR LF, in any case.
inline bool ends_block(std::string piece) {
  for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string prefix = "CALLER #";
  if (piece.size() < prefix.size() + 3 || piece.compare(0, prefix.size(), prefix) != 0) return false;
  if (piece.compare(piece.size() - 2, 2, "\r\n") != 0) return false;
  return piece.find_first_not_of("0123456789", prefix.size()) == piece.size() - 2;
}

// The log with every marker line made into an ordinary line ('#' becomes
// '-'), for blocks that are to run to the end of the data.
inline std::string without_block_ends(const std::string& log) {
  std::string out;
  for (std::string piece : pieces_of(log)) {
    if (ends_block(piece)) piece[7] = '-';
    out += piece;
  }
  return out;
}

// What classifying each piece normalised, one at a time, gives, up to the
// next marker line (not counted). Short of the end of the file (not `last`)
// a stretch without a line feed at the end is a piece only when it is 81
// bytes long.
inline BlockTally one_by_one(const std::string& data, const CountRules& rules, bool last = true) {
  BlockTally tally;
  for (const Piece& p : pieces(data.data(), data.size(), last)) {
    const std::string piece = data.substr(p.start, p.size);
    if (ends_block(piece)) {
      tally.ended = true;
      break;
    }
    char line[pieces::kPieceMax + 1];
    normalise_line(piece.data(), piece.size(), line);
    const LineCount counted = classify_line(line, rules);
    ++tally.pieces;
    tally.bytes += piece.size();
    if (counted.kind == LineCount::kPublic) tally.public_count += counted.amount;
    if (counted.kind == LineCount::kPrivate) tally.private_count += counted.amount;
    if (counted.kind == LineCount::kEndScan) {
      tally.stopped = true;
      break;
    }
  }
  return tally;
}

// What finding `marker` piece by piece gives: the pieces up to the first one
// equal to it ignoring letter case, or all whole ones.
inline MarkerSearch::Found find_marker(const std::string& data, const std::string& marker, bool last) {
  MarkerSearch::Found found{false, 0, 0};
  for (const Piece& p : pieces(data.data(), data.size(), last)) {
    ++found.pieces;
    found.bytes = p.start + p.size;
    if (p.size == marker.size() && equal_ignore_case(data.data() + p.start, marker.data(), marker.size())) {
      found.found = true;
      break;
    }
  }
  return found;
}

// A tally in one line, for comparing two of them.
inline std::string describe(const BlockTally& t) {
  return std::to_string(t.pieces) + " pieces, " + std::to_string(t.bytes) + " bytes, " +
         std::to_string(t.public_count) + "/" + std::to_string(t.private_count) + (t.stopped ? ", stopped" : "") +
         (t.ended ? ", block ended" : "");
}

// Whole lines of `size` bytes in all (at least 1), none of them a marker
// line and none counting anything.
inline std::string filler(std::size_t size) {
  std::string lines;
  while (size - lines.size() > 81) lines += std::string(79, 'x') + "\r\n";
  return lines + std::string(size - lines.size() - 1, 'y') + "\n";
}

// A random log of about `size` bytes: lines of the kinds a BBS writes, in
// any letter case, some led by blanks, some without CR, some far longer
// than a piece, now and then a NUL or a marker-like line.
inline std::string random_log(std::mt19937& random, std::size_t size) {
  static const char* const kStarts[] = {
      "PUBLIC Message To SYSOP In Area ", "public reply to all in area ", "PRIVATE Message To X In Area ",
      "NON-PUBLIC Message In Area ", "PARTIVE ", "PUBLICS ", "NON-PUBLI ", "12 Messages Read", "7X MESSAGE",
      "3 Files Downloaded", "54 messages scanned", "CALLER #12", "caller #12", "CALLER #120", "Caller #1",
      "   JOHN SMITH called at 10:15", "Read Bulletin #7", "PUBLIC MESSAGE", "PUBLIC", "", "#", "12",
      "File Search For: "};
  std::string log;
  while (log.size() < size) {
    const auto kind = random() % 8;
    if (kind < 5) log += std::string(random() % 4 == 0 ? random() % 12 : 0, ' ');
    log += kStarts[random() % (sizeof kStarts / sizeof *kStarts)];
    const std::size_t tail = kind == 7 ? 60 + random() % 200 : random() % 6;
    for (std::size_t i = 0; i < tail; ++i) {
      const auto r = random() % 40;
      log.push_back(r == 0 ? '\0' : r < 6 ? static_cast<char>('0' + random() % 10) : r < 9 ? ' ' : static_cast<char>('A' + random() % 26));
    }
    if (random() % 3 == 0) log += std::to_string(random() % 100);
    log += random() % 10 == 0 ? "\n" : "\r\n";
  }
  return log;
}

}  // namespace log_models
