// Where one byte value occurs in a stretch of up to 64 bytes, as the bits of
// a 64-bit word: the building block of the bulk scans of the callers log,
// which look at a whole buffer instead of asking for one line at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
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

// The same for a whole block of 64 bytes, 16 at a time where SSE2 is there.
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
  return of_bytes(p, kBlock, c);
#endif
}

// The block of up to 64 bytes at `offset` of a buffer of `size` bytes.
inline uint64_t at(const char* data, std::size_t offset, std::size_t size, char c) {
  return size - offset >= kBlock ? of_block(data + offset, c) : of_bytes(data + offset, size - offset, c);
}

}  // namespace byte_mask
