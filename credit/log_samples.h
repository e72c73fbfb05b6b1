// Test helpers for the callers-log scans: the plain rule for cutting a log
// into pieces and counting them one by one, to compare the bulk scans with,
// and random logs that hold every kind of line, long lines and damaged
// bytes among them.
#pragma once

#include <cctype>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "log_line.h"
#include "pieces.h"

namespace log_samples {

// The pieces a line read with room for 81 characters gives: each ends after
// a line feed or after 81 bytes; a last one may end without a line feed.
inline std::vector<std::string> pieces_of(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    piece.push_back(c);
    if (c == '\n' || piece.size() == 81) pieces.push_back(std::move(piece)), piece.clear();
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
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
// next marker line (not counted). Short of
// the end of the file (not `last`) a stretch without a line feed at the end
// is a piece only when it is 81 bytes long.
inline BlockTally one_by_one(const std::string& data, const CountRules& rules, bool last = true) {
  BlockTally tally;
  std::vector<std::string> pieces = pieces_of(data);
  if (!last && !pieces.empty() && pieces.back().back() != '\n' && pieces.back().size() < pieces::kPieceMax) {
    pieces.pop_back();
  }
  for (const std::string& piece : pieces) {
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

}  // namespace log_samples
