// The tests of a line's text that the tally's line-at-a-time path takes
// with a few 16-byte looks at it (AVX2) instead of a step per character.
// A "look" is SIMD byte classification by nibble lookup: `pshufb`
// (`_mm_shuffle_epi8`, `_mm256_shuffle_epi8`) indexes one 16-entry table
// with each byte's low four bits and another with its high four bits, and
// the AND of the two entries is the set of character classes the byte is
// in (the technique also called vectorized classification, or "shufti").
//
// A keyword stands at the text start when the span of its letters there
// (strspn's span: the leading characters that all occur in it, letter case
// aside) is exactly as long as the keyword: NON-PUBLIC 10, PRIVATE 7,
// PUBLIC 6. The span's end is found without a loop: the class bits compared
// against the keyword's set give a byte mask, and the mask is tested at
// the keyword's length.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

namespace text_look {

struct Spans {
  bool non_public;
  bool private_keyword;
  bool public_keyword;
};

// The spans at `text`, which must have 16 readable bytes; bytes past the
// text's end may be looked at, as a span reaches no further than the byte
// after its keyword.
//
// Both halves of a 32-byte register get the text; each byte is placed so
// that one mask tells all three spans: the low half holds bytes 0-10 for
// NON-PUBLIC, the high half bytes 0-7 for PRIVATE and then 0-6 for PUBLIC.
// A byte's sets are looked up by the two halves of the byte: the high half
// tells the group (2: '-'; 4 and 6: A-O; 5 and 7: P-Z; none for the rest,
// 0x80 and up among them), the low half the letter within it, and a byte
// is in a set when both lookups give the set's bit for that group. Bits:
// 0-2 NON-PUBLIC (A-O, P-Z, '-'), 3-4 PRIVATE, 5-6 PUBLIC.
[[gnu::target("avx2")]] inline Spans spans_at(const char* text) {
  const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0,  //
                                         0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 0);
  const __m256i wanted = _mm256_setr_epi8(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0,  //
                                          0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,  //
                                          0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0);
  const __m256i by_low = _mm256_setr_epi8(0x52, 0x08, 0x31, 0x21, 0x10, 0x4A, 0x10, 0, 0, 0x29, 0, 0, 0x21, 0x04, 0x01, 0x01,
                                          0x52, 0x08, 0x31, 0x21, 0x10, 0x4A, 0x10, 0, 0, 0x29, 0, 0, 0x21, 0x04, 0x01, 0x01);
  const __m256i by_high = _mm256_setr_epi8(0, 0, 0x04, 0, 0x29, 0x52, 0x29, 0x52, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 0x04, 0, 0x29, 0x52, 0x29, 0x52, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i once = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m256i bytes = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(once), place);
  // The lookup by the low half needs no mask: the byte's bits 4 to 6 do
  // not index, and bit 7 gives 0, as the group lookup does for it anyway.
  // The high half, shifted down, takes bits of the next byte along: those
  // are masked off (a constant in memory, loaded with the instruction).
  const __m256i high_half = _mm256_setr_epi8(15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  //
                                             15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15);
  const __m256i sets = _mm256_and_si256(_mm256_shuffle_epi8(by_low, bytes),
                                        _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), high_half)));
  // 0xFF where a byte is outside its keyword's set. An exact span has every
  // byte of its keyword inside and the byte after it outside: the bytes
  // that differ from that, over each keyword's range, must be none.
  const __m256i outside = _mm256_cmpeq_epi8(_mm256_and_si256(sets, wanted), _mm256_setzero_si256());
  const __m256i after_keyword = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0,  //
                                                 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, -1, 0);
  const __m256i differ = _mm256_xor_si256(outside, after_keyword);
  const __m256i non_public = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0,  //
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i private_keyword = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                   -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i public_keyword = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                                  0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, 0);
  return {_mm256_testz_si256(differ, non_public) != 0, _mm256_testz_si256(differ, private_keyword) != 0,
          _mm256_testz_si256(differ, public_keyword) != 0};
}

// Where the bytes of MESSAGE's letters (either case) stand among the 16 at
// p, by the same lookup of both halves of each byte: bit 0 for A E G M
// (high half 4 or 6), bit 1 for S (5 or 7).
[[gnu::target("avx2")]] inline uint32_t message_letters(const char* p) {
  const __m128i by_low = _mm_setr_epi8(0, 1, 0, 2, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0);
  const __m128i by_high = _mm_setr_epi8(0, 0, 0, 0, 1, 2, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i sets = _mm_and_si128(_mm_shuffle_epi8(by_low, _mm_and_si128(bytes, nibble)),
                                     _mm_shuffle_epi8(by_high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
  return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sets, _mm_setzero_si128()))) & 0xFFFF;
}

[[gnu::target("avx2")]] inline uint32_t bytes_equal(const char* p, char c) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

[[gnu::target("avx2")]] inline uint32_t digits(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i from_zero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(from_zero, _mm_set1_epi8(9)), from_zero)));
}

// The value of the `count` (1 to 9) decimal digits at `text`, which must
// have 16 readable bytes: the digits are moved to the end of a register,
// zeros before them, and joined two, four and eight at a time by
// multiply-adds, without a step per digit.
[[gnu::target("avx2")]] inline int32_t digits_value(const char* text, std::size_t count) {
  const __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), _mm_set1_epi8('0'));
  // Byte i takes digit i + count - 16; the places before the digits get a
  // negative index, which the shuffle reads as zero.
  const __m128i place = _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                     _mm_set1_epi8(static_cast<char>(static_cast<int>(count) - 16)));
  const __m128i aligned = _mm_shuffle_epi8(values, place);
  const __m128i twos = _mm_maddubs_epi16(aligned, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i fours = _mm_madd_epi16(twos, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 0, 0, 0, 0));
  const int64_t high = _mm_cvtsi128_si32(eights);
  const int64_t low = _mm_extract_epi32(eights, 1);
  return static_cast<int32_t>(high * 100000000 + low);
}

// A count line's test, for a text that begins with a digit: its first word
// (up to the first blank) begins with digits, and the text after the blank
// with a span of MESSAGE's letters of 7 or 8. `count` is the leading digits'
// value when it is such a line, else 0. `known` is false when one look does
// not tell: more than nine digits, or no blank among the first 16 bytes of
// a longer text. Needs 33 readable bytes at `text`. Count lines and lines
// that only begin with a number follow one another at random, so the test
// takes no branch on what it finds.
struct CountLine {
  bool known;
  int32_t count;
};

[[gnu::target("avx2,bmi")]] inline CountLine count_line_at(const char* text, std::size_t text_size) {
  const std::size_t digit_count = _tzcnt_u32(~digits(text));
  const std::size_t blank = _tzcnt_u32(bytes_equal(text, ' '));  // 32 when none
  const bool known = digit_count <= 9 && (blank < 32 || text_size <= 16);
  // The text after the blank; none when the blank is missing or ends it.
  const std::size_t rest = blank + 1 < text_size ? blank + 1 : text_size;
  const std::size_t rest_size = text_size - rest;
  const uint32_t inside = (uint32_t{1} << (rest_size < 16 ? rest_size : 16)) - 1;
  // A look that is known starts at most 17 bytes in: a blank among the
  // first 16, or a text of 16 bytes or fewer.
  const uint32_t letters = message_letters(text + (rest < 17 ? rest : 17)) & inside;
  const bool message = ((letters & 0x7F) == 0x7F) & ((letters & 0x180) != 0x180);
  return {known, digits_value(text, digit_count) * (known & message)};
}

}  // namespace text_look

#endif
