#include "marker_search.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "ascii.h"
#include "byte_mask.h"
#include "pieces.h"
#include "processor_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::size_t kHashAt = 7;  // "CALLER #": the '#' after seven characters
constexpr std::size_t kPieceMax = pieces::kPieceMax;

// Ways of getting the bit masks of a whole block; the search is the same
// for each. of_pair marks where the byte `first` is followed by `second`,
// and so reads one byte past the block.
struct PortableMasks {
  static uint64_t of_block(const char* p, char c) { return byte_mask::of_block_portably(p, c); }
  static uint64_t of_pair(const char* p, char first, char second) {
    return of_block(p, first) & of_block(p + 1, second);
  }
};

#if defined(__SSE2__)
// 16 bytes at a time.
struct Sse2Masks {
  static uint64_t of_block(const char* p, char c) { return byte_mask::of_block(p, c); }
  static uint64_t of_pair(const char* p, char first, char second) {
    const __m128i a = _mm_set1_epi8(first);
    const __m128i b = _mm_set1_epi8(second);
    uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const char* q = p + 16 * i;
      const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), a),
                                         _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1)), b));
      mask |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(both))} << (16 * i);
    }
    return mask;
  }
};
#endif

#if defined(__x86_64__)
// 32 bytes at a time, on processors that have AVX2 (asked at run time, with
// the BMI1, LZCNT and POPCNT that the piece counts take).
struct Avx2Masks {
  [[gnu::target("avx2")]] static uint64_t of_block(const char* p, char c) { return byte_mask::of_block_by_32(p, c); }
  [[gnu::target("avx2")]] static uint64_t of_pair(const char* p, char first, char second) {
    const __m256i a = _mm256_set1_epi8(first);
    const __m256i b = _mm256_set1_epi8(second);
    return halves(_mm256_and_si256(_mm256_cmpeq_epi8(load(p), a), _mm256_cmpeq_epi8(load(p + 1), b)),
                  _mm256_and_si256(_mm256_cmpeq_epi8(load(p + 32), a), _mm256_cmpeq_epi8(load(p + 33), b)));
  }
  [[gnu::target("avx2")]] static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  [[gnu::target("avx2")]] static uint64_t halves(__m256i low, __m256i high) {
    return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(low))} |
           uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
};
#endif

// The size of the line end that begins at `at`: 1 for a line feed, 2 for
// CR LF, 0 for anything else and past the data's end.
std::size_t line_end_at(const char* data, std::size_t size, std::size_t at) {
  if (at < size && data[at] == '\n') return 1;
  return at + 1 < size && data[at] == '\r' && data[at + 1] == '\n' ? 2 : 0;
}

// The size of the marker piece whose '#' stands at `hash`: the marker's
// bytes, ignoring case, then a line end (LF, or CR LF); 0 when there is
// none. Whether it starts a line is for the search to tell. The number
// after the '#' has no letter case: it is compared first, exactly, and
// most candidates fail there.
std::size_t marker_at(const char* data, std::size_t size, std::size_t hash, const char* marker,
                      std::size_t marker_size) {
  if (hash < kHashAt || hash - kHashAt + marker_size >= size) return 0;
  const std::size_t tail = marker_size - kHashAt;
  if (std::memcmp(data + hash, marker + kHashAt, tail) != 0) return 0;
  const std::size_t end_size = line_end_at(data, size, hash + tail);
  if (end_size == 0 || !equal_ignore_case(data + hash - kHashAt, marker, kHashAt)) return 0;
  return marker_size + end_size;
}

// A stretch of whole blocks counted: where it stopped, and the masks of the
// block there when a marker may start in it.
struct BlockRun {
  pieces::PieceCount count;
  std::size_t base;  // the block where the run stopped
  uint64_t feeds;
  uint64_t hashes;  // where a marker could have its '#': each '#' followed by the number's first digit
};

// Counts the lines of the whole blocks from `base` on, until a block where a
// marker may start or the last whole block (one byte must follow a block,
// for of_pair). A loop of its own, returned from only where a marker may
// start, so that it keeps its counts in registers.
template <class Masks>
[[gnu::always_inline]] inline BlockRun count_blocks(const char* data, std::size_t size, char digit, std::size_t base,
                                                    pieces::PieceCount count) {
  for (; size - base > byte_mask::kBlock; base += byte_mask::kBlock) {
    const char* block = data + base;
    const uint64_t feeds = Masks::of_block(block, '\n');
    const uint64_t hashes = Masks::of_pair(block, '#', digit);
    if (hashes != 0) return {count, base, feeds, hashes};
    count.add_lines(feeds, base);
  }
  return {count, base, 0, 0};
}

// Looks at the possible markers of one block, its line feeds in `feeds`.
// True when the marker piece stands there; the lines of the block are
// counted otherwise.
[[gnu::always_inline]] inline bool search_block(const char* data, std::size_t size, const char* marker,
                                                std::size_t marker_size, std::size_t base, uint64_t feeds,
                                                uint64_t hashes, pieces::PieceCount& count,
                                                MarkerSearch::Found& found) {
  for (; hashes != 0; hashes &= hashes - 1) {
    const std::size_t hash = base + static_cast<std::size_t>(__builtin_ctzll(hashes));
    const std::size_t piece_size = marker_at(data, size, hash, marker, marker_size);
    if (piece_size == 0) continue;
    // The lines that end before the '#' end before the marker's start too:
    // the marker holds no line feed.
    const uint64_t before = feeds & ((uint64_t{1} << (hash - base)) - 1);
    count.add_lines(before, base);
    feeds &= ~before;
    // Only the host's own marker, at a line start, counts: the same bytes
    // further into a long line are text a caller may control.
    const std::size_t start = hash - kHashAt;
    if (start == count.line_start) {
      // marker_at took the piece, its line end included, from the data.
      assert(start + piece_size <= size);
      found = {true, count.pieces + 1, start + piece_size};
      return true;
    }
  }
  count.add_lines(feeds, base);
  return false;
}

// The search through one way of getting the blocks' masks. Each way's
// search is a function of its own, all of it compiled for the processor
// features the way needs (the piece counts' popcount among them).
template <class Masks>
[[gnu::always_inline]] inline MarkerSearch::Found search(const char* data, std::size_t size, bool last,
                                                         const char* marker, std::size_t marker_size) {
  const char digit = marker[kHashAt + 1];
  MarkerSearch::Found found{};
  BlockRun run{pieces::PieceCount{}, 0, 0, 0};
  for (;;) {
    run = count_blocks<Masks>(data, size, digit, run.base, run.count);
    if (run.hashes == 0) break;
    if (search_block(data, size, marker, marker_size, run.base, run.feeds, run.hashes, run.count, found)) return found;
    run.base += byte_mask::kBlock;
  }
  // The last block, of at most 64 bytes, byte by byte.
  const std::size_t base = run.base;
  const std::size_t left = size - base;
  pieces::PieceCount& count = run.count;
  if (search_block(data, size, marker, marker_size, base, byte_mask::of_bytes(data + base, left, '\n'),
                   byte_mask::of_bytes(data + base, left, '#'), count, found)) {
    return found;
  }
  // What follows the last line feed: its 81-byte pieces are whole, and the
  // rest is too at the end of the file.
  const std::size_t whole = (size - count.line_start) / kPieceMax;
  found = {false, count.pieces + whole, count.line_start + whole * kPieceMax};
  if (last && found.bytes < size) {
    ++found.pieces;
    found.bytes = size;
  }
  return found;
}

using Searcher = MarkerSearch::Found (*)(const char*, std::size_t, bool, const char*, std::size_t);

MarkerSearch::Found search_by_bytes(const char* data, std::size_t size, bool last, const char* marker,
                                    std::size_t marker_size) {
  return search<PortableMasks>(data, size, last, marker, marker_size);
}

#if defined(__SSE2__)
MarkerSearch::Found search_by_16(const char* data, std::size_t size, bool last, const char* marker,
                                 std::size_t marker_size) {
  return search<Sse2Masks>(data, size, last, marker, marker_size);
}
#endif

#if defined(__x86_64__)
[[gnu::target("avx2,bmi,lzcnt,popcnt")]] MarkerSearch::Found search_by_32(const char* data, std::size_t size, bool last,
                                                                          const char* marker, std::size_t marker_size) {
  return search<Avx2Masks>(data, size, last, marker, marker_size);
}

bool has_avx2() {
  static const bool answer = processor_features::has_avx2_bmi_lzcnt_popcnt();
  return answer;
}
#endif

// The search of a way, or none when this build or processor lacks it.
Searcher searcher(MarkerSearch::Scan scan) {
  switch (scan) {
    case MarkerSearch::Scan::kBytes:
      return search_by_bytes;
    case MarkerSearch::Scan::k16:
#if defined(__SSE2__)
      return search_by_16;
#else
      return nullptr;
#endif
    case MarkerSearch::Scan::k32:
#if defined(__x86_64__)
      if (has_avx2()) return search_by_32;
#endif
      return nullptr;
  }
  return nullptr;
}

Searcher fastest_searcher() {
  for (MarkerSearch::Scan scan : {MarkerSearch::Scan::k32, MarkerSearch::Scan::k16}) {
    if (Searcher found = searcher(scan)) return found;
  }
  return search_by_bytes;
}

}  // namespace

MarkerSearch::MarkerSearch(const char* marker) : marker_(marker), size_(std::strlen(marker)) {}

MarkerSearch::Found MarkerSearch::find(const char* data, std::size_t size, bool last) const {
  static const Searcher fastest = fastest_searcher();
  return fastest(data, size, last, marker_, size_);
}

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
bool MarkerSearch::has(Scan scan) { return searcher(scan) != nullptr; }

MarkerSearch::Found MarkerSearch::find_with(Scan scan, const char* data, std::size_t size, bool last) const {
  return searcher(scan)(data, size, last, marker_, size_);
}
#endif
