// The tally's line-at-a-time way of looking at a buffer (AVX2): under the
// options that count each message line at most once and end no scan, most
// lines are counted from a few 16-byte looks at their text (text_look.h:
// byte classification by nibble lookup with pshufb) instead of a step per
// character. The line feeds are found as a bitmap (compare and movemask)
// and turned into a list of offsets by set-bit extraction (tzcnt, then
// blsr to clear the lowest bit), a fixed number per block.
#pragma once

#include <cstddef>
#include <optional>

#include "log_line.h"

// Whether this processor has what the looks need (AVX2, BMI, POPCNT).
bool has_line_looks();

// tally_block for a buffer under plain rules, on a processor that has the
// looks; nullopt when the buffer holds a NUL byte (a damaged log), whose
// pieces must each be looked through for it.
std::optional<BlockTally> tally_by_looks(const char* data, std::size_t size, bool last, const CountRules& rules);
