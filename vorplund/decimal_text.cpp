#include "decimal_text.h"

#include <cstdlib>
#include <string>

#include "ascii.h"

namespace {

const char* skip_digits(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

// Where the decimal number at `start` ends; `start` itself when it has no
// digit before or after the point.
const char* number_end(const char* start) {
  const char* p = start;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  p = skip_digits(p);
  bool any_digit = p != digits;
  if (*p == '.') {
    const char* fraction = p + 1;
    p = skip_digits(fraction);
    any_digit = any_digit || p != fraction;
  }
  if (!any_digit) return start;
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (is_digit(*exponent)) p = skip_digits(exponent);
  }
  return p;
}

}  // namespace

double decimal_value(const char* text) {
  const char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  const char* end = number_end(start);
  if (end == start) return 0.0;
  // Only the checked prefix reaches the standard conversion, which would
  // also read hexadecimal, "inf" and "nan".
  const std::string number(start, end);
  return std::strtod(number.c_str(), nullptr);
}

bool is_whole_decimal(const char* text) {
  const char* end = number_end(text);
  return end != text && *end == '\0';
}
