// What a line of the callers log means inside the caller's block.
//
// The BBS writes a few fixed kinds of line: message lines that begin with
// NON-PUBLIC, PRIVATE or PUBLIC and end with the message-area number, and
// count lines such as "12 MESSAGES READ". A keyword is taken to stand at
// the start of a line when the line's span over the keyword's letters (as
// strspn gives it: the leading characters that all occur in the keyword, in
// any order) is as long as the keyword. The tests compare exact bytes, so
// they see the upper-case text that normalise_line leaves.
#pragma once

#include <cstddef>
#include <cstdint>

// The size of the line end that closes a piece: 2 for CR LF, 1 for a line
// feed alone (a log written or converted on Linux), 0 for none (a piece
// cut out of a long line, or a last line without a line end).
inline std::size_t line_end_size(const char* piece, std::size_t size) {
  if (size == 0 || piece[size - 1] != '\n') return 0;
  return size >= 2 && piece[size - 2] == '\r' ? 2 : 1;
}

// A marker line of any caller, "CALLER #", one or more decimal digits and
// a line end, the whole piece compared ignoring letter case: on a BBS of
// several nodes the next caller's block begins there, so it ends the
// caller's. Only a piece that begins a line can be one.
bool is_marker_line(const char* piece, std::size_t size);

// Copies a piece of the log into `line` (room for the piece and a NUL) as
// the tests see it: its text up to any NUL byte, else up to its line end,
// with a-z upper-cased and the blanks at its start dropped.
void normalise_line(const char* piece, std::size_t size, char* line);

// Takes the caller's name from the line after the marker line, as read (its
// line end included): the text after the first three characters, up to
// the blank in front of the first word "called" (any case, standing alone)
// after its first word, so that a name of any number of words is whole.
// Without such a word: up to the second blank; when the line holds fewer
// than two blanks, up to the line end. Writes the name into `name` (room
// for `name_size` bytes) and zeroes the rest of it.
void take_name(const char* line, char* name, std::size_t name_size);

// The options that decide what counts.
struct CountRules {
  int16_t opt_p = 0;  // > 0 public only, < 0 private only
  int16_t opt_m = 0;  // count lines go to the private count
  int16_t opt_r = 0;  // no private or count lines; PUBLIC MESSAGE ends the scan
  int16_t opt_l = 0;  // no count lines
  const int16_t* excluded = nullptr;
  int excluded_count = 0;
};

struct LineCount {
  enum Kind { kNothing, kPublic, kPrivate, kEndScan };
  Kind kind = kNothing;
  int32_t amount = 0;  // messages to add for kPublic and kPrivate
};

// Classifies one (normalised) line of the caller's block.
LineCount classify_line(const char* line, const CountRules& rules);

// What the pieces of a stretch of the caller's block count together.
struct BlockTally {
  std::size_t pieces = 0;  // pieces classified
  std::size_t bytes = 0;   // their size; they end at a piece end
  int64_t public_count = 0;
  int64_t private_count = 0;
  bool stopped = false;  // the last piece classified ends the scan
  // A marker line ends the caller's block: neither it nor anything after
  // it is in the tally.
  bool ended = false;
};

// Classifies the whole pieces of [data, data + size), which begins at a
// line start, as pieces::for_each cuts them, up to a piece that ends the
// scan or a marker line. Each piece that begins a line counts what
// classify_line gives for it normalised, but it is looked at in place,
// without a copy; the other pieces of a long line are only counted as
// read.
BlockTally tally_block(const char* data, std::size_t size, bool last, const CountRules& rules);

// The ways tally_block looks at the pieces: each piece on its own, or,
// under the options that count each message line at most once and end no
// scan, from bitmaps of 64-byte blocks that tell which lines may count,
// each of those counted from a few 16-byte looks at its text (AVX2).
// tally_block takes the fastest that the processor has; each gives the
// same tally.
enum class TallyScan { kPieces, kLines };
bool has_tally_scan(TallyScan scan);
BlockTally tally_block_with(TallyScan scan, const char* data, std::size_t size, bool last, const CountRules& rules);
