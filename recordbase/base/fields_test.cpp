/*
 * Exercises the field comparison functions, mostly through the table cbcmpv indexed by field type.
 * Small builders turn numbers into little-endian byte images, rows of Case pair two images with a
 * byte count and a result, and compare_unaligned moves both images to odd addresses before calling
 * the table's function. Scalars and arrays must return exactly -1, 0 or 1, while the string and
 * raw comparisons return differences. The last two tests check the table's function pointers and
 * the ordering of a 31-byte key.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recordbase.h"

namespace {

using Bytes = std::vector<unsigned char>;

// n is the byte count handed to the comparison, not the size of a and b: scalar rows set it to 0
// to show it is ignored, and some array rows leave part of an element over.
struct Case {
  int type;
  Bytes a;
  Bytes b;
  size_t n;
  int expected;
  const char* what;
};

// Values placed at an odd address, so that no comparison may rely on the
// alignment of its arguments.
int compare_unaligned(int type, const Bytes& a, const Bytes& b, size_t n) {
  // Vector storage is aligned for the basic types, so data() + 1 is an odd address. No slack
  // follows the values, so reading beyond an image would also leave the allocation.
  std::vector<unsigned char> storage_a(a.size() + 1), storage_b(b.size() + 1);
  std::memcpy(storage_a.data() + 1, a.data(), a.size());
  std::memcpy(storage_b.data() + 1, b.data(), b.size());
  return cbcmpv[type](storage_a.data() + 1, storage_b.data() + 1, n);
}

// Low byte first; the casts keep eight bits each, so le16(-2) gives FE FF and le16(0x0201) gives
// 01 02.
Bytes le16(int v) { return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)}; }
Bytes le32(long v) {
  Bytes out;
  // Converting to unsigned before the shift makes negative values yield their two's complement
  // bytes whatever the width of long: le32(-7) is F9 FF FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(static_cast<unsigned long>(v) >> (8 * i)));
  return out;
}
// The bytes of a float or double as they lie in memory. Extended values are built by ext instead,
// because a host long double may be padded beyond 10 bytes or have another format.
template <typename T>
Bytes image(T value) {
  Bytes out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);  // the test host is little-endian
  return out;
}
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// An 80-bit extended value from its sign, exponent and mantissa.
Bytes ext(bool negative, int exponent, unsigned long long mantissa) {
  // The sign shares a 16-bit word with the exponent, so exponent must stay below 0x8000. ext(true,
  // 0x4000, kOne) gives seven zero bytes, 80, then 00 C0, which is -2.
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(mantissa >> (8 * i)));
  Bytes top = le16((negative ? 0x8000 : 0) | exponent);
  return concat(out, top);
}
// With exponent 0x3fff this mantissa is 1.0, and each exponent step doubles it, so 0x4000 gives
// 2.0.
constexpr unsigned long long kOne = 1ull << 63;  // explicit integer bit

TEST(FieldComparisons, ScalarsCompareOneElementAndIgnoreN) {
  // Several rows share bytes and differ only in type: 233 is -23 as t_char but 233 as t_uchar. In
  // the t_long rows the second element would change the result if it were read. In the "exponent
  // decides" row the smaller value has the larger mantissa, so comparing mantissas first would
  // give -1.
  const std::vector<Case> cases = {
      {t_char, {233}, {65}, 1, -1, "233 is negative as a character"},
      {t_uchar, {233}, {65}, 1, 1, "233 is large as a byte"},
      {t_char, {5, 1}, {5, 9}, 2, 0, "n is ignored"},
      {t_uchar, {7}, {7}, 0, 0, "n = 0 still compares the element"},
      {t_uchar, {8}, {7}, 0, 1, "n = 0 still compares the element"},
      {t_short, le16(-2), le16(1), 2, -1, "signed 16 bits"},
      {t_ushort, le16(0xfffe), le16(1), 2, 1, "unsigned 16 bits"},
      {t_int, le16(0x8000), le16(0x7fff), 2, -1, "int is 16 bits signed"},
      {t_uint, le16(0x8000), le16(0x7fff), 2, 1, "uint is 16 bits unsigned"},
      {t_short, le16(0x0201), le16(0x0102), 2, 1, "little-endian: high byte decides"},
      {t_long, concat(le32(-1), le32(5)), concat(le32(1), le32(0)), 8, -1, "only the first 4 bytes"},
      {t_long, concat(le32(3), le32(5)), concat(le32(3), le32(0)), 8, 0, "only the first 4 bytes"},
      {t_ulong, le32(0x80000000L), le32(1), 4, 1, "unsigned 32 bits"},
      {t_ptr, le16(0xff00), le16(0x00ff), 2, 1, "pointers are 2-byte unsigned"},
      {t_float, image(-1.5f), image(0.25f), 4, -1, "numeric"},
      {t_float, image(-2.0f), image(-1.0f), 4, -1, "negative magnitudes reverse"},
      {t_float, image(-0.0f), image(0.0f), 4, 0, "signed zeros are equal"},
      {t_dbl, image(1e300), image(1e-300), 8, 1, "numeric"},
      {t_dbl, image(-1e300), image(-1e-300), 8, -1, "numeric"},
      {t_ldbl, ext(false, 0x3fff, kOne), ext(false, 0x3fff, kOne | 1), 10, -1, "1.0 < 1.0 + ulp"},
      {t_ldbl, ext(false, 0x4000, kOne), ext(false, 0x3fff, kOne | 0x7fffffffffffffffull), 10, 1,
       "exponent decides"},
      {t_ldbl, ext(true, 0x4000, kOne), ext(false, 0x3fff, kOne), 10, -1, "-2 < 1"},
      {t_ldbl, ext(true, 0x4000, kOne), ext(true, 0x3fff, kOne), 10, -1, "-2 < -1"},
      {t_ldbl, ext(true, 0, 0), ext(false, 0, 0), 10, 0, "signed zeros are equal"},
      {t_ldbl, ext(false, 0, 1), ext(false, 0, 0), 10, 1, "a denormal is above zero"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compare_unaligned(c.type, c.a, c.b, c.n), c.expected) << "type " << c.type << ": " << c.what;
}

TEST(FieldComparisons, ArraysCompareElementsInOrderPastZeroBytes) {
  // The arrays differ only after the zero byte, 120 against 117, so a comparison that stopped
  // there as for strings would return 0.
  const Bytes abc_xyz = {97, 98, 99, 0, 120, 121, 122};
  const Bytes abc_uvw = {97, 98, 99, 0, 117, 118, 119};
  // Leftover bytes follow from the loop condition i + width <= n: t_longv with n = 7 compares
  // bytes 0-3 and stops, and its images hold only 4 bytes, so going on would overrun them. t_ldblv
  // with n = 9 compares nothing and returns 0 although the values differ.
  const std::vector<Case> cases = {
      {t_ucharv, abc_xyz, abc_uvw, 7, 1, "goes on past the zero byte"},
      {t_charv, abc_uvw, abc_xyz, 7, -1, "goes on past the zero byte"},
      {t_ucharv, {1, 200}, {2, 100}, 2, -1, "first element decides"},
      {t_ucharv, {1, 200}, {1, 100}, 2, 1, "only -1 or 1, never a difference"},
      {t_charv, {1, 200}, {1, 100}, 2, -1, "signed elements"},
      {t_ucharv, {1, 2}, {3, 4}, 0, 0, "n = 0"},
      {t_shortv, {1, 0, 9}, {1, 0, 3}, 3, 0, "the odd third byte is ignored"},
      {t_shortv, concat(le16(1), le16(-1)), concat(le16(1), le16(1)), 4, -1, "second element, signed"},
      {t_ushortv, concat(le16(1), le16(0xffff)), concat(le16(1), le16(1)), 4, 1, "second element, unsigned"},
      {t_intv, le16(-1), le16(0), 2, -1, "16-bit signed"},
      {t_uintv, le16(0xffff), le16(0), 2, 1, "16-bit unsigned"},
      {t_longv, concat(le32(7), le32(-7)), concat(le32(7), le32(7)), 8, -1, "32-bit signed"},
      {t_ulongv, concat(le32(7), le32(-7)), concat(le32(7), le32(7)), 8, 1, "32-bit unsigned"},
      {t_longv, le32(-1), le32(0), 7, -1, "three bytes left over are ignored"},
      {t_floatv, concat(image(1.0f), image(2.0f)), concat(image(1.0f), image(3.0f)), 8, -1, "floats"},
      {t_dblv, concat(image(1.0), image(2.0)), concat(image(1.0), image(-3.0)), 16, 1, "doubles"},
      {t_ldblv, concat(ext(false, 1, kOne), ext(false, 2, kOne)), concat(ext(false, 1, kOne), ext(false, 1, kOne)),
       20, 1, "extendeds"},
      {t_ldblv, ext(false, 2, kOne), ext(false, 1, kOne), 9, 0, "less than one element"},
      {t_ptrv, concat(le16(5), le16(0x8000)), concat(le16(5), le16(1)), 4, 1, "unsigned pointers"},
      {t_dblv, image(1.0), image(2.0), 0, 0, "n = 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compare_unaligned(c.type, c.a, c.b, c.n), c.expected) << "type " << c.type << ": " << c.what;
}

TEST(FieldComparisons, StringAndRawComparisonsReturnDifferences) {
  // The terminator is copied too, because rows such as "ab" with n = 5 rely on it to end the
  // comparison inside the image.
  auto s = [](const char* text) { return Bytes(text, text + std::strlen(text) + 1); };
  // For "a" against "ab" the second step compares 0 with 'B' and returns -66. The "[" row fixes
  // the direction of folding: upper case gives 91 - 65 = 26, where lower case would give 91 - 97 =
  // -6.
  const std::vector<Case> cases = {
      {t_cistr, s("abc"), s("ABD"), 3, 'C' - 'D', "upper-cased third characters"},
      {t_cistr, s("ab"), s("AB"), 5, 0, "stops at the shared terminator"},
      {t_cistr, s("abcx"), s("ABCy"), 3, 0, "at most n characters"},
      {t_cistr, {233, 0}, {201, 0}, 2, 32, "bytes above 127 are not case-folded"},
      {t_cistr, s("a"), s("ab"), 5, -'B', "a shorter string orders first"},
      {t_cistr, s("z"), s("A"), 0, 0, "n = 0"},
      {t_cistr, s("["), s("a"), 1, '[' - 'A', "only letters are folded"},
      {t_str, s("abc"), s("abd"), 3, 'c' - 'd', "plain strncmp"},
      {t_str, s("ab"), s("ab\x01"), 9, -1, "stops at the terminator"},
      {t_str, {233, 0}, {65, 0}, 2, 233 - 65, "characters are unsigned"},
      {t_str, s("abcx"), s("abcy"), 3, 0, "at most n characters"},
      {t_bin, {128}, {127}, 1, 1, "unsigned bytes"},
      {t_bin, {0}, {255}, 1, -255, "difference of the bytes"},
      {t_bin, {1, 0, 5}, {1, 0, 9}, 3, -4, "goes on past zero bytes"},
      {t_bin, {1}, {2}, 0, 0, "n = 0"},
  };
  // Reduces a result to -1, 0 or 1, so the differences written in the t_str rows match whatever
  // magnitude the C library returns.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    int result = compare_unaligned(c.type, c.a, c.b, c.n);
    if (c.type == t_str) {  // strncmp promises only the sign
      EXPECT_EQ(sign(result), sign(c.expected)) << c.what;
    } else {
      EXPECT_EQ(result, c.expected) << "type " << c.type << ": " << c.what;
    }
  }
}

// intcmp and shortcmp give the same results, as do uintcmp, ushortcmp and ptrcmp, so comparing
// values could not reveal two of them swapped in the table; comparing addresses can.
TEST(FieldComparisons, TableMapsEveryTypeToItsFunction) {
  // Listed in the order of the type numbers. The t_str function is local to its source file and
  // cannot be named here, so nullptr holds its place and keeps the later entries at their index;
  // that type is only checked for being present.
  const cbcmp_t expected[] = {charcmp,  charvcmp,  ucharcmp, ucharvcmp, shortcmp,  shortvcmp, ushortcmp,
                              ushortvcmp, intcmp,  intvcmp,  uintcmp,   uintvcmp,  longcmp,   longvcmp,
                              ulongcmp, ulongvcmp, floatcmp, floatvcmp, dblcmp,    dblvcmp,   ldblcmp,
                              ldblvcmp, ptrcmp,    ptrvcmp,  nullptr,   cistrncmp, bincmp};
  for (int type = t_char; type <= t_bin; ++type)
    if (type != t_str) {
      EXPECT_EQ(cbcmpv[type], expected[type]) << "type " << type;
    }
  EXPECT_NE(cbcmpv[t_str], nullptr);
}

// Matches the key described by fldv: 31 bytes of type t_ucharv.
TEST(FieldComparisons, LockOutKeyIsThirtyOneUnsignedBytes) {
  Bytes smith(31, 0), smith_x(31, 0), lower(31, 0);
  std::memcpy(smith.data(), "JOHN SMITH", 10);
  smith_x = smith;
  // Index 30 is the key's last byte. Reaching it means comparing the twenty zero bytes after the
  // ten-character name instead of stopping at the first.
  smith_x[30] = 'x';  // differs only after the end of the name
  std::memcpy(lower.data(), "aBC", 3);
  Bytes upper_z(31, 0);
  upper_z[0] = 'Z';
  EXPECT_EQ(ucharvcmp(smith.data(), smith.data(), 31), 0);
  EXPECT_EQ(ucharvcmp(smith.data(), smith_x.data(), 31), -1);
  // 'Z' is 90 and 'a' is 97; ignoring case would reverse this order.
  EXPECT_EQ(ucharvcmp(upper_z.data(), lower.data(), 31), -1);  // case-sensitive byte order
}

}  // namespace
