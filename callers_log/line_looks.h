// The tally's line-at-a-time way of looking at a buffer (AVX2): under the
// options that count each message line at most once and end no scan, most
// lines are counted from a few 16-byte looks at their text (text_look.h:
// byte classification by nibble lookup with pshufb) instead of a step per
// character. Which lines those are is told by bitmaps of 64-byte blocks
// (compare and movemask, and a nibble lookup for the keyword letters): the
// lines' text starts come from adding the line starts to the blanks (the
// carry runs through each line's leading blanks), and only the texts that
// begin with a digit or with six keyword letters are looked at; the others
// count as pieces only, from the line feeds (popcount). The texts are
// turned into lists of offsets by set-bit extraction (tzcnt, then blsr to
// clear the lowest bit), a fixed number per block.
#pragma once

#include <cstddef>
#include <optional>

#include "log_line.h"

// Whether this processor has what the looks need (AVX2, BMI, BMI2, LZCNT, POPCNT).
bool has_line_looks();

// tally_block for a buffer under plain rules, on a processor that has the
// looks; nullopt when the buffer holds a NUL byte (a damaged log), whose
// pieces must each be looked through for it.
std::optional<BlockTally> tally_by_looks(const char* data, std::size_t size, bool last, const CountRules& rules);
