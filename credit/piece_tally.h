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

struct PieceTally {
  explicit PieceTally(const CountRules& count_rules);

  // Tallies one piece, which holds no NUL byte, as classify_line classifies
  // it normalised; false when it ends the scan or the block.
  bool add(const char* piece, std::size_t size);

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
