#include <cstdint>

#include "install_app.h"

int16_t atoi_wrap16(const unsigned char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = (*text++ == '-');
  // Unsigned arithmetic wraps instead of overflowing; only the low 16 bits
  // are kept, as the 32-bit conversion this stands in for would leave them.
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + (*text - '0');
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}
