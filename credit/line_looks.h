// The tally's line-at-a-time way of looking at a buffer (AVX2): under the
// options that count each message line at most once and end no scan, most
// lines are counted from a few 16-byte looks at their text (text_look.h)
// instead of a step per character.
#pragma once

#include <cstddef>

#include "log_line.h"

// How the line ends of the buffer are found: 32 bytes at a time (AVX2), or
// 64 at a time with their places packed by one instruction (AVX-512 with
// its byte compress).
enum class LineEndScan { k32, k64 };

// Whether this processor has what the looks and the way of finding line
// ends need.
bool has_line_looks(LineEndScan scan);

// tally_block for a buffer without a NUL byte, under plain rules, on a
// processor that has what `scan` needs.
BlockTally tally_by_looks(LineEndScan scan, const char* data, std::size_t size, bool last, const CountRules& rules);
