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
  bool begins_line;
};

// The pieces of a buffer, which begins at a line start, as a line read with
// room for 81 characters gives them, one memchr at a time: a piece ends
// after a line feed or after 81 bytes, and a stretch without a line feed
// at the end of the buffer is a whole piece only at the end of the file
// (`last`). A piece begins a line when the one before ends in a line feed.
inline std::vector<Piece> pieces(const char* data, std::size_t size, bool last) {
  std::vector<Piece> out;
  std::size_t start = 0;
  bool begins_line = true;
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
    out.push_back({start, length, begins_line});
    start += length;
    begins_line = data[start - 1] == '\n';
  }
  return out;
}

// The texts of the pieces of a whole file.
inline std::vector<std::string> pieces_of(const std::string& text) {
  std::vector<std::string> out;
  for (const Piece& p : pieces(text.data(), text.size(), true)) out.push_back(text.substr(p.start, p.size));
  return out;
}

// A piece without its line end: CR LF, a line feed alone, or none.
inline std::string without_line_end(const std::string& piece) {
  if (piece.size() >= 2 && piece.compare(piece.size() - 2, 2, "\r\n") == 0) return piece.substr(0, piece.size() - 2);
  if (!piece.empty() && piece.back() == '\n') return piece.substr(0, piece.size() - 1);
  return piece;
}

// The next caller's marker line: a piece that begins a line, "CALLER #",
// digits, a line end, in any case.
inline bool ends_block(const Piece& p, std::string piece) {
  if (!p.begins_line) return false;
  const std::string text = without_line_end(piece);
  if (text.size() == piece.size()) return false;
  std::string upper = text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string prefix = "CALLER #";
  if (upper.size() < prefix.size() + 1 || upper.compare(0, prefix.size(), prefix) != 0) return false;
  return upper.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// The log with every marker line made into an ordinary line ('#' becomes
// '-'), for blocks that are to run to the end of the data.
inline std::string without_block_ends(const std::string& log) {
  std::string out;
  for (const Piece& p : pieces(log.data(), log.size(), true)) {
    std::string piece = log.substr(p.start, p.size);
    if (ends_block(p, piece)) piece[7] = '-';
    out += piece;
  }
  return out;
}

// What classifying each piece that begins a line normalised, one at a
// time, gives, up to the next marker line (not counted); the other pieces
// are only counted. Short of the end of the file (not `last`) a stretch
// without a line feed at the end is a piece only when it is 81 bytes long.
inline BlockTally one_by_one(const std::string& data, const CountRules& rules, bool last = true) {
  BlockTally tally;
  for (const Piece& p : pieces(data.data(), data.size(), last)) {
    const std::string piece = data.substr(p.start, p.size);
    if (ends_block(p, piece)) {
      tally.ended = true;
      break;
    }
    ++tally.pieces;
    tally.bytes += piece.size();
    if (!p.begins_line) continue;
    char line[pieces::kPieceMax + 1];
    normalise_line(piece.data(), piece.size(), line);
    const LineCount counted = classify_line(line, rules);
    if (counted.kind == LineCount::kPublic) tally.public_count += counted.amount;
    if (counted.kind == LineCount::kPrivate) tally.private_count += counted.amount;
    if (counted.kind == LineCount::kEndScan) {
      tally.stopped = true;
      break;
    }
  }
  return tally;
}

// What finding `marker` ("CALLER #<number>") piece by piece gives: the
// pieces up to the first one that begins a line and is the marker and a
// line end, ignoring letter case, or all whole ones.
inline MarkerSearch::Found find_marker(const std::string& data, const std::string& marker, bool last) {
  MarkerSearch::Found found{false, 0, 0};
  for (const Piece& p : pieces(data.data(), data.size(), last)) {
    ++found.pieces;
    found.bytes = p.start + p.size;
    const std::string piece = data.substr(p.start, p.size);
    const std::string text = without_line_end(piece);
    if (p.begins_line && text.size() < piece.size() && text.size() == marker.size() &&
        equal_ignore_case(text.data(), marker.data(), marker.size())) {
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
// than a piece, some that carry a line's start into a later piece, now and
// then a NUL or a marker-like line.
inline std::string random_log(std::mt19937& random, std::size_t size) {
  static const char* const kStarts[] = {
      "PUBLIC Message To SYSOP In Area ", "public reply to all in area ", "PRIVATE Message To X In Area ",
      "NON-PUBLIC Message In Area ", "PARTIVE ", "PUBLICS ", "NON-PUBLI ", "12 Messages Read", "7X MESSAGE",
      "3 Files Downloaded", "54 messages scanned", "CALLER #12", "caller #12", "CALLER #120", "Caller #1",
      "   JOHN SMITH called at 10:15", "Read Bulletin #7", "PUBLIC MESSAGE", "PUBLIC", "", "#", "12",
      "File Search For: "};
  std::string log;
  while (log.size() < size) {
    const auto kind = random() % 9;
    if (kind < 5) log += std::string(random() % 4 == 0 ? random() % 12 : 0, ' ');
    if (kind == 8) log += std::string(81 * (1 + random() % 2) - random() % 3, 'z');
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
