#include "low16_number.h"

#include <cstdint>

#include "ascii.h"

int16_t atol_low16(const unsigned char* text) {
  const unsigned char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Accumulate the magnitude, stopping at the 32-bit limit as the standard
  // conversion does on overflow.
  int64_t magnitude = 0;
  for (; is_digit(static_cast<char>(*p)); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) magnitude = int64_t{INT32_MAX} + 1;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu));
}
