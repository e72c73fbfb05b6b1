#include "seconds_text.h"

#include <cstdio>

std::string seconds_text(std::chrono::milliseconds wait) {
  const long ms = static_cast<long>(wait.count());
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 == 0) return text;
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03ld", ms % 1000);
  std::string digits = fraction;
  while (digits.back() == '0') digits.pop_back();
  return text + digits;
}
