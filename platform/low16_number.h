// Decimal text to a 16-bit number, as the DOS programs converted their
// option values and the callers log's message-area numbers: the same
// conversion on both sides, so that an area given on the command line
// names the area the log's line means.
#pragma once

#include <cstdint>

// Decimal text to a 16-bit number by way of the 32-bit conversion: leading
// white space (blank, tab to carriage return) and a sign are accepted,
// conversion stops at the first non-digit, no digits give 0. The value is
// taken as a 32-bit number (saturating on overflow) and its low 16 bits are
// kept. The installer converts its short entries its own way (atoi_wrap16).
int16_t atol_low16(const unsigned char* text);
