// Where the lines of the callers log begin their text, and which of them
// may count, 64 bytes at a time, as bit masks (AVX2): the tally's
// line-at-a-time path looks only at the lines whose text may begin a
// message keyword or a count, about a third of a log's lines, and counts
// the others from their line feeds alone.
#pragma once

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

namespace text_starts {

// The bytes of the message keywords, in either case, and the digits. A
// line's text may count only when it begins with a digit (a count line) or
// with six bytes that are all letters of one keyword, the shortest having
// six; six of these bytes are a wider test that costs one mask. The word
// CALLER of a marker line passes it too.
constexpr bool is_keyword_byte(unsigned char c) {
  constexpr char kLetters[] = "NON-PUBLIC PRIVATE";
  const unsigned char capital = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  for (const char letter : kLetters) {
    if (letter != ' ' && letter != '\0' && capital == static_cast<unsigned char>(letter)) return true;
  }
  return false;
}

// The set of keyword bytes and digits as two 16-entry tables: a byte is in
// it when the entry of its low half and that of its high half share a bit
// (byte classification by nibble lookup, one pshufb per table).
// Each high half that holds bytes of the set has a bit of its own, the
// digits' being bit 7, so that the digits' mask is the bytes' top bits; a
// low half's entry has the bits of the high halves it is in the set with.
// Bytes of 0x80 and up are in no set (their high halves' entries are 0).
struct NibbleTables {
  std::array<uint8_t, 16> by_low{};
  std::array<uint8_t, 16> by_high{};
};

constexpr NibbleTables keyword_byte_tables() {
  NibbleTables tables;
  tables.by_high[3] = 0x80;
  for (int low = 0; low <= 9; ++low) tables.by_low[low] = 0x80;
  uint8_t next_bit = 1;
  for (int high = 0; high < 8; ++high) {
    for (int low = 0; low < 16; ++low) {
      if (!is_keyword_byte(static_cast<unsigned char>(high << 4 | low))) continue;
      if (tables.by_high[high] == 0) {
        tables.by_high[high] = next_bit;
        next_bit = static_cast<uint8_t>(next_bit << 1);
      }
      tables.by_low[low] |= tables.by_high[high];
    }
  }
  return tables;
}

inline constexpr NibbleTables kKeywordBytes = keyword_byte_tables();

// The masks of one 64-byte block: bit i stands for byte i.
struct Block {
  uint64_t feeds;
  uint64_t blanks;
  uint64_t others;  // the bytes that are neither keyword bytes nor digits
  uint64_t digits;
};

[[gnu::target("avx2")]] [[gnu::always_inline]] inline uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// The set's bits for each of 32 bytes: none outside it, bit 7 for a digit.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m256i keyword_sets(__m256i bytes) {
  const __m256i by_low =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeywordBytes.by_low.data())));
  const __m256i by_high =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeywordBytes.by_high.data())));
  // The lookup by the low half needs no mask: a byte's bit 7 gives 0, as the
  // high half's entry does for it anyway, and bits 4 to 6 do not index.
  const __m256i high_half = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
  return _mm256_and_si256(_mm256_shuffle_epi8(by_low, bytes), _mm256_shuffle_epi8(by_high, high_half));
}

[[gnu::target("avx2")]] [[gnu::always_inline]] inline __m256i outside(__m256i sets) {
  return _mm256_cmpeq_epi8(sets, _mm256_setzero_si256());
}

// The masks of the block at p. `least` is made the bytewise minimum of
// itself and the block's two halves: where the blocks looked at hold a NUL
// byte, a byte of it is 0.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline Block of_block(const char* p, __m256i& least) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  least = _mm256_min_epu8(least, _mm256_min_epu8(low, high));
  const __m256i feed = _mm256_set1_epi8('\n');
  const __m256i blank = _mm256_set1_epi8(' ');
  const __m256i low_sets = keyword_sets(low);
  const __m256i high_sets = keyword_sets(high);
  return {bits_of(_mm256_cmpeq_epi8(low, feed), _mm256_cmpeq_epi8(high, feed)),
          bits_of(_mm256_cmpeq_epi8(low, blank), _mm256_cmpeq_epi8(high, blank)),
          bits_of(outside(low_sets), outside(high_sets)), bits_of(low_sets, high_sets)};
}

// The 64 bits of two blocks' masks from bit `shift` (below 64) of the
// first on.
[[gnu::always_inline]] inline uint64_t bits_from(uint64_t first, uint64_t second, unsigned shift) {
  return first >> shift | (second << 1) << (63 - shift);
}

// The bytes of a block that begin no six keyword bytes (or digits) in a
// row, from the block's other bytes: those that begin no pair, then those
// that begin no pair of pairs, or no such and the pair after them. Where
// the six would run past the block's end, the bytes past it count as
// keyword bytes (the shifts bring in zeros): a text that begins in the
// block's last five bytes is looked at then, and the look tells. That is
// one text in ten more than the exact test finds, and it spares the test
// the next block's bytes.
[[gnu::always_inline]] inline uint64_t no_six_keyword_bytes(uint64_t others) {
  const uint64_t no_pairs = others | others >> 1;
  return no_pairs | no_pairs >> 2 | no_pairs >> 4;
}

// Where the lines' texts begin, block after block: a line's text begins at
// its first byte that is not a blank (its line feed, when it holds nothing
// else). Adding the line starts to the blanks carries each start through
// the blanks that follow it, into the next block too, and sets the bit of
// that byte (the bitmap technique of finding where a run of set bits ends
// by adding a bit at its start, the carry going across words with adc); a
// start on a byte that is no blank is its own text start.
// Each run of blanks holds at most one line start, at its beginning, as
// only a line feed comes before a line start.
struct TextStarts {
  uint64_t last_feeds = uint64_t{1} << 63;  // the block before's; a line starts the first block
  unsigned char carry = 0;

  [[gnu::always_inline]] uint64_t next(uint64_t feeds, uint64_t blanks) {
    const uint64_t line_starts = feeds << 1 | last_feeds >> 63;
    unsigned long long sum;
    carry = _addcarry_u64(carry, blanks, line_starts, &sum);
    last_feeds = feeds;
    return sum & ~blanks;
  }
};

}  // namespace text_starts

#endif
