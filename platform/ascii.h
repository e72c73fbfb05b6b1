// Letter-case helpers for the program's texts. The BBS files are plain
// single-byte text and DOS compared them by ASCII letters only, so these
// ignore the locale and leave every byte outside a-z / A-Z alone.
#pragma once

#include <cstddef>

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first `n` bytes of a and b are equal ignoring letter case; a NUL in
// either ends the comparison (so a shorter text never matches).
inline bool equal_ignore_case(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

// Whole NUL-terminated texts are equal ignoring letter case.
inline bool equal_ignore_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (ascii_upper(*a) != ascii_upper(*b)) return false;
    if (*a == '\0') return true;
  }
}
