/*
 * Splits a printf format into literal runs and conversions and hands each to the sink in order, so
 * the caller can tell program text from argument text. format_pieces walks the format,
 * parse_conversion cuts out one directive, and print_conversion passes it to snprintf with an
 * argument of the matching type. The arguments come from one shared list, so they must be taken
 * strictly from left to right.
 */
#include "console_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace con_detail {

namespace {

// One conversion: its text ("%-05ld"), its letter and its length modifier.
struct Conversion {
  std::string directive;
  char letter = 0;
  std::string length;
};

// Reads the conversion starting at the '%' at `at`; returns the character
// after it, or nullptr when the format ends inside it.
const char* parse_conversion(const char* at, Conversion& out) {
  // None of these spans takes a '*', so it ends up as the letter and the conversion is refused as
  // unknown.
  const char* p = at + 1;
  p += std::strspn(p, "-+ #0");
  p += std::strspn(p, "0123456789");
  if (*p == '.') p += 1 + std::strspn(p + 1, "0123456789");
  const char* length = p;
  p += std::strspn(p, "hlzjt");
  if (*p == '\0') return nullptr;
  out.length.assign(length, p);
  out.letter = *p;
  out.directive.assign(at, p + 1);
  return p + 1;
}

template <typename T>
std::string print(const std::string& directive, T value) {
  // The first call only measures; the second needs one byte more for the terminating zero, which
  // the resize then drops. "%05ld" with 7 measures 5, uses 6 and leaves "00007".
  const int size = std::snprintf(nullptr, 0, directive.c_str(), value);
  if (size < 0) return {};
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), directive.c_str(), value);
  text.resize(static_cast<std::size_t>(size));
  return text;
}

// The text of one integer conversion, its argument taken by its length.
std::string print_integer(const Conversion& c, va_list& args) {
  const bool is_signed = c.letter == 'd' || c.letter == 'i';
  if (c.length == "l") return is_signed ? print(c.directive, va_arg(args, long)) : print(c.directive, va_arg(args, unsigned long));
  if (c.length == "ll")
    return is_signed ? print(c.directive, va_arg(args, long long)) : print(c.directive, va_arg(args, unsigned long long));
  if (c.length == "z") return is_signed ? print(c.directive, va_arg(args, ptrdiff_t)) : print(c.directive, va_arg(args, size_t));
  if (c.length == "j") return is_signed ? print(c.directive, va_arg(args, intmax_t)) : print(c.directive, va_arg(args, uintmax_t));
  if (c.length == "t") return print(c.directive, va_arg(args, ptrdiff_t));
  return is_signed ? print(c.directive, va_arg(args, int)) : print(c.directive, va_arg(args, unsigned));  // h, hh promote
}

// The text of one conversion; false for one this formatter does not know.
bool print_conversion(const Conversion& c, va_list& args, std::string& text) {
  switch (c.letter) {
    case 's': text = print(c.directive, va_arg(args, const char*)); return true;
    case 'c': text = print(c.directive, va_arg(args, int)); return true;
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': text = print_integer(c, args); return true;
    case 'f': case 'g': case 'e': case 'G': case 'E': text = print(c.directive, va_arg(args, double)); return true;
    case 'p': text = print(c.directive, va_arg(args, void*)); return true;
    case '%': text = "%"; return true;
    default: return false;
  }
}

}  // namespace

int format_pieces(const char* format, va_list args, const PieceSink& sink) {
  // print_conversion advances the list through a reference, which needs a real va_list object:
  // where that type is an array, the parameter is only a pointer.
  va_list rest;
  va_copy(rest, args);
  std::size_t total = 0;
  const char* p = format;
  int result = 0;
  while (*p != '\0' && result == 0) {
    const std::size_t plain = std::strcspn(p, "%");
    if (plain > 0) sink(p, plain, false);
    total += plain;
    p += plain;
    if (*p == '\0') break;
    Conversion c;
    std::string text;
    const char* next = parse_conversion(p, c);
    if (next == nullptr || !print_conversion(c, rest, text)) {
      // Pieces before the bad conversion have already reached the sink; the rest of the format is
      // dropped.
      result = -1;
      break;
    }
    // Only %s and %c count as outside text; digits and a "%%" go out as the program's own.
    sink(text.data(), text.size(), c.letter == 's' || c.letter == 'c');
    total += text.size();
    p = next;
  }
  va_end(rest);
  return result < 0 ? -1 : static_cast<int>(total);
}

}  // namespace con_detail
