// The comparison function of every field type.
//
// Field values may lie at any address inside a record or key, so every
// element is assembled byte by byte from its little-endian image; nothing
// is ever read through a pointer to a wider type.
#include <cstdint>
#include <cstring>

#include "format/le_bytes.h"
#include "recordbase.h"

namespace {

using bytes = const unsigned char*;

int order(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

int8_t get_s8(bytes p) { return static_cast<int8_t>(p[0]); }
uint8_t get_u8(bytes p) { return p[0]; }
int16_t get_s16(bytes p) { return static_cast<int16_t>(rb_get16(p)); }
uint16_t get_u16(bytes p) { return rb_get16(p); }
int32_t get_s32(bytes p) { return static_cast<int32_t>(rb_get32(p)); }
uint32_t get_u32(bytes p) { return rb_get32(p); }
uint64_t get_u64(bytes p) { return rb_get32(p) | uint64_t{rb_get32(p + 4)} << 32; }

// Floating values are compared through their sign and magnitude bits
// rather than as host floating-point numbers: for the IEEE formats and the
// 80-bit extended format alike the magnitude bits, read as an unsigned
// number (exponent above mantissa), order exactly as the magnitudes do. So
// the order is numeric, +0 equals -0, and it needs no host support for the
// 80-bit format. NaNs, which no stored field holds, order beyond the
// infinities of their sign, which keeps the order total.
struct SignMagnitude {
  bool negative;
  uint16_t high;  // the extended format's exponent; 0 for the IEEE formats
  uint64_t low;
};

SignMagnitude get_f32(bytes p) {
  uint32_t bits = rb_get32(p);
  return {(bits >> 31) != 0, 0, bits & 0x7fffffffu};
}

SignMagnitude get_f64(bytes p) {
  uint64_t bits = get_u64(p);
  return {(bits >> 63) != 0, 0, bits & 0x7fffffffffffffffu};
}

// 80-bit extended: 64-bit mantissa (explicit integer bit) in bytes 0-7,
// then the 15-bit exponent and the sign bit in bytes 8-9.
SignMagnitude get_f80(bytes p) {
  uint16_t top = rb_get16(p + 8);
  return {(top >> 15) != 0, static_cast<uint16_t>(top & 0x7fff), get_u64(p)};
}

int compare_floating(SignMagnitude a, SignMagnitude b) {
  bool a_zero = a.high == 0 && a.low == 0;
  bool b_zero = b.high == 0 && b.low == 0;
  if (a_zero && b_zero) return 0;
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude = a.high != b.high ? order(a.high, b.high) : order(a.low, b.low);
  return a.negative ? -magnitude : magnitude;
}

// One element of a type: its width and how two of them compare.
template <size_t Width, auto Get>
struct Element {
  static constexpr size_t width = Width;
  static int compare(bytes a, bytes b) { return order(Get(a), Get(b)); }
};

template <size_t Width, SignMagnitude (*Get)(bytes)>
struct FloatElement {
  static constexpr size_t width = Width;
  static int compare(bytes a, bytes b) { return compare_floating(Get(a), Get(b)); }
};

using Char = Element<1, get_s8>;
using UChar = Element<1, get_u8>;
using Short = Element<2, get_s16>;
using UShort = Element<2, get_u16>;
using Long = Element<4, get_s32>;
using ULong = Element<4, get_u32>;
using Float = FloatElement<4, get_f32>;
using Double = FloatElement<8, get_f64>;
using Extended = FloatElement<10, get_f80>;

template <typename E>
int scalar(const void* p1, const void* p2) {
  return E::compare(static_cast<bytes>(p1), static_cast<bytes>(p2));
}

// Elements in order until one differs; bytes beyond the last whole element
// are not compared.
template <typename E>
int array(const void* p1, const void* p2, size_t n) {
  auto a = static_cast<bytes>(p1);
  auto b = static_cast<bytes>(p2);
  for (size_t i = 0; i + E::width <= n; i += E::width) {
    int result = E::compare(a + i, b + i);
    if (result != 0) return result;
  }
  return 0;
}

int upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// The C library's strncmp in the shape of a field comparison.
int str_compare(const void* p1, const void* p2, size_t n) {
  return std::strncmp(static_cast<const char*>(p1), static_cast<const char*>(p2), n);
}

}  // namespace

int charcmp(const void* p1, const void* p2, size_t) { return scalar<Char>(p1, p2); }
int charvcmp(const void* p1, const void* p2, size_t n) { return array<Char>(p1, p2, n); }
int ucharcmp(const void* p1, const void* p2, size_t) { return scalar<UChar>(p1, p2); }
int ucharvcmp(const void* p1, const void* p2, size_t n) { return array<UChar>(p1, p2, n); }
int shortcmp(const void* p1, const void* p2, size_t) { return scalar<Short>(p1, p2); }
int shortvcmp(const void* p1, const void* p2, size_t n) { return array<Short>(p1, p2, n); }
int ushortcmp(const void* p1, const void* p2, size_t) { return scalar<UShort>(p1, p2); }
int ushortvcmp(const void* p1, const void* p2, size_t n) { return array<UShort>(p1, p2, n); }
int intcmp(const void* p1, const void* p2, size_t) { return scalar<Short>(p1, p2); }
int intvcmp(const void* p1, const void* p2, size_t n) { return array<Short>(p1, p2, n); }
int uintcmp(const void* p1, const void* p2, size_t) { return scalar<UShort>(p1, p2); }
int uintvcmp(const void* p1, const void* p2, size_t n) { return array<UShort>(p1, p2, n); }
int longcmp(const void* p1, const void* p2, size_t) { return scalar<Long>(p1, p2); }
int longvcmp(const void* p1, const void* p2, size_t n) { return array<Long>(p1, p2, n); }
int ulongcmp(const void* p1, const void* p2, size_t) { return scalar<ULong>(p1, p2); }
int ulongvcmp(const void* p1, const void* p2, size_t n) { return array<ULong>(p1, p2, n); }
int floatcmp(const void* p1, const void* p2, size_t) { return scalar<Float>(p1, p2); }
int floatvcmp(const void* p1, const void* p2, size_t n) { return array<Float>(p1, p2, n); }
int dblcmp(const void* p1, const void* p2, size_t) { return scalar<Double>(p1, p2); }
int dblvcmp(const void* p1, const void* p2, size_t n) { return array<Double>(p1, p2, n); }
int ldblcmp(const void* p1, const void* p2, size_t) { return scalar<Extended>(p1, p2); }
int ldblvcmp(const void* p1, const void* p2, size_t n) { return array<Extended>(p1, p2, n); }
// Pointers are stored as 2-byte unsigned numbers.
int ptrcmp(const void* p1, const void* p2, size_t) { return scalar<UShort>(p1, p2); }
int ptrvcmp(const void* p1, const void* p2, size_t n) { return array<UShort>(p1, p2, n); }

int cistrncmp(const void* p1, const void* p2, size_t n) {
  auto a = static_cast<bytes>(p1);
  auto b = static_cast<bytes>(p2);
  for (size_t i = 0; i < n; ++i) {
    int c1 = upper(a[i]);
    int c2 = upper(b[i]);
    if (c1 != c2) return c1 - c2;
    if (c1 == 0) return 0;
  }
  return 0;
}

int bincmp(const void* p1, const void* p2, size_t n) {
  auto a = static_cast<bytes>(p1);
  auto b = static_cast<bytes>(p2);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] - b[i];
  return 0;
}

const cbcmp_t cbcmpv[t_bin + 1] = {
    charcmp,   charvcmp,   ucharcmp,  ucharvcmp,   shortcmp,  shortvcmp, ushortcmp,
    ushortvcmp, intcmp,    intvcmp,   uintcmp,     uintvcmp,  longcmp,   longvcmp,
    ulongcmp,  ulongvcmp,  floatcmp,  floatvcmp,   dblcmp,    dblvcmp,   ldblcmp,
    ldblvcmp,  ptrcmp,     ptrvcmp,   str_compare, cistrncmp, bincmp,
};
