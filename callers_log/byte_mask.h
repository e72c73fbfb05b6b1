// Where one byte value occurs in a stretch of up to 64 bytes, as the bits of
// a 64-bit word: the building block of the bulk scans of the callers log,
// which look at a whole buffer instead of asking for one line at a time.
// The SIMD forms are compare and movemask (pcmpeqb, pmovmskb); the
// portable one is SWAR, the "has a zero byte" test on a word.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace byte_mask {

constexpr std::size_t kBlock = 64;

// Bit i is set when p[i] == c, for the `size` (at most 64) bytes at p; the
// bits from `size` up stay clear. Byte by byte: the portable form, and the
// form for the short stretch at the end of a buffer.
inline uint64_t of_bytes(const char* p, std::size_t size, char c) {
  uint64_t mask = 0;
  for (std::size_t i = 0; i < size; ++i) mask |= uint64_t{p[i] == c} << i;
  return mask;
}

// The same for a whole block of 64 bytes, in portable code: eight bytes at
// a time in a 64-bit word, a byte equal to c found as a zero byte of the
// word xor c.
inline uint64_t of_block_portably(const char* p, char c) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  const uint64_t wanted = 0x0101010101010101u * static_cast<unsigned char>(c);
  uint64_t mask = 0;
  for (int k = 0; k < 8; ++k) {
    uint64_t word;
    std::memcpy(&word, p + 8 * k, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);  // p[8k] in the low byte
    const uint64_t x = word ^ wanted;
    // The high bit of each byte of x that is zero; none of the others.
    const uint64_t zero_bytes = ~(((x & kLow7) + kLow7) | x | kLow7);
    // Gathers those eight high bits into the low byte, byte i to bit i.
    mask |= (((zero_bytes >> 7) * 0x0102040810204080u) >> 56) << (8 * k);
  }
  return mask;
}

// The same, 16 bytes at a time where SSE2 is there.
inline uint64_t of_block(const char* p, char c) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))} << (16 * i);
  }
  return mask;
#else
  return of_block_portably(p, c);
#endif
}

#if defined(__x86_64__)
// The same, 32 bytes at a time, for code that runs only on processors that
// have AVX2 (asked at run time).
[[gnu::target("avx2")]] inline uint64_t of_32_bytes(const char* p, char c) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c))));
}

[[gnu::target("avx2")]] inline uint64_t of_block_by_32(const char* p, char c) {
  return of_32_bytes(p, c) | of_32_bytes(p + 32, c) << 32;
}
#endif

// Asks for the block a page after the one at p to be brought into the
// cache, for a scan that looks at every block in turn and spends long
// enough on each that memory could keep ahead of it: the processor's own
// prefetching does not, on a log looked at in place (the tally waited for
// memory without it, the faster marker search does not). A hint only: an
// address past the data is never read.
inline void prefetch_page_ahead(const char* p) {
  constexpr std::uintptr_t kAhead = 4096;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + kAhead));
}

// The block of up to 64 bytes at `offset` of a buffer of `size` bytes.
inline uint64_t at(const char* data, std::size_t offset, std::size_t size, char c) {
  return size - offset >= kBlock ? of_block(data + offset, c) : of_bytes(data + offset, size - offset, c);
}

}  // namespace byte_mask
