// The running tally of the caller's block over pieces handed to it one at
// a time, in order: what tally_block keeps while it looks at a buffer, and
// what its ways of looking at the pieces share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "log_line.h"

// The rules under which a message line counts 0 or 1 and no line ends the
// scan: no "/r", no excluded areas.
bool plain_rules(const CountRules& rules);

// Where a count line's count goes: nowhere under "/r" or "/l", to the
// private count under "/m" when only private messages count, to the public
// count without "/m" when public messages count, and nowhere else.
enum class CountLineGoes { kNowhere, kPublic, kPrivate };
CountLineGoes count_line_goes(const CountRules& rules);

struct Counted {
  int64_t public_count;
  int64_t private_count;
};

// What a message line counts under plain rules, from the keywords whose
// spans stand exactly at its text start: NON-PUBLIC, then PRIVATE, then
// PUBLIC, each only where "/p" (`opt_p`) lets its kind count. A public line
// needs more than seven characters of text; either kind needs the area
// number's last digit at the text's end (`area`).
inline Counted count_keywords(bool non_public, bool private_keyword, bool public_keyword, bool longer_than_seven,
                              bool area, int opt_p) {
  const bool private_line = (non_public | private_keyword) & (opt_p <= 0);
  const bool public_line = !private_line & public_keyword & (opt_p >= 0);
  return {int64_t{public_line & longer_than_seven & area}, int64_t{private_line & area}};
}

struct PieceTally {
  explicit PieceTally(const CountRules& count_rules);

  // Tallies one piece, which holds no NUL byte, as classify_line classifies
  // it normalised when it begins a line; false when it ends the scan or the
  // block.
  bool add(const char* piece, std::size_t size, bool begins_line);

  bool done() const { return stopped || block_end != nullptr; }

  // The tally of the pieces of `data` handed over, `bytes` of them: a
  // marker line that ended the block is not among them.
  BlockTally result(const char* data, std::size_t bytes) const;

  const CountRules& rules;
  const bool plain;
  std::size_t pieces = 0;
  int64_t public_count = 0;
  int64_t private_count = 0;
  bool stopped = false;
  const char* block_end = nullptr;  // the marker line that ended the block
};
