#include "line_looks.h"

#include <array>
#include <cstring>

#include "ascii.h"
#include "byte_mask.h"
#include "piece_tally.h"
#include "pieces.h"
#include "text_look.h"

#if defined(__x86_64__)

namespace {

// The first look at a line's bytes on the line-at-a-time path.
enum Look : uint8_t { kDigit = 1, kBlank = 2, kLetterC = 4 };

constexpr std::array<uint8_t, 256> first_looks() {
  std::array<uint8_t, 256> looks{};
  for (char c = '0'; c <= '9'; ++c) looks[static_cast<unsigned char>(c)] = kDigit;
  looks[' '] = kBlank;
  looks['C'] = looks['c'] = kLetterC;
  return looks;
}

constexpr std::array<uint8_t, 256> kFirstLook = first_looks();

// The bytes that must be readable from a piece's start: eight for its
// blanks, 33 for the looks at its text.
constexpr std::size_t kReach = 41;

// Counts pieces that begin a line under plain rules, the sign of "/p" and
// where count lines go fixed, from a few 16-byte looks at each
// (text_look.h) where those tell; PieceTally takes the others. A message
// line counts by the keyword spans at its text start and its text's last
// character (the one before the piece's line end), as count_message_line
// counts it: a count needs that character to be a digit, which no
// keyword's letters are, so the spans then lie inside the text, as the
// tests of the text see them. A count line (its text begins with a digit)
// counts as count_line counts it. Pieces that begin with a C (a marker
// line may), whose text begins after more than eight blanks, and count
// lines that the looks do not settle go to PieceTally.
template <int kSignOfP, CountLineGoes kCountLines>
struct PieceLooks {
  static constexpr bool kCountsPublic = kCountLines == CountLineGoes::kPublic;
  static constexpr bool kCountsPrivate = kCountLines == CountLineGoes::kPrivate;

  // Counts one piece, kReach bytes of it readable, where the looks tell
  // what it counts; false, counting nothing, where PieceTally must.
  [[gnu::target("avx2,bmi,popcnt")]] [[gnu::always_inline]] bool look(const char* piece, std::size_t size) {
    uint64_t word;
    std::memcpy(&word, piece, 8);
    const std::size_t blanks = static_cast<std::size_t>(_tzcnt_u64(word ^ 0x2020202020202020u)) / 8;
    const char* text = piece + blanks;
    // A line feed ends the piece unless it is the first of a long line; a
    // text ends before it, and before a CR in front of it. The blanks stop
    // at the line end.
    const std::size_t end = size - line_end_size(piece, size);
    const unsigned special = (kFirstLook[static_cast<unsigned char>(*text)] & (kDigit | kBlank)) |
                             (kFirstLook[static_cast<unsigned char>(*piece)] & kLetterC);
    if (special != 0) [[unlikely]] {
      if (is_digit(*text)) {
        const text_look::CountLine count_line = text_look::count_line_at(text, end - blanks);
        if (count_line.known) {
          ++pieces;
          public_count += kCountsPublic ? count_line.count : 0;
          private_count += kCountsPrivate ? count_line.count : 0;
          return true;
        }
      }
      return false;
    }
    ++pieces;
    const text_look::Spans spans = text_look::spans_at(text);
    // Without text the first byte stands for the last: a blank or a line end.
    const char* last_char = piece + (end > 0 ? end - 1 : 0);
    const bool area = (kFirstLook[static_cast<unsigned char>(*last_char)] & kDigit) != 0;
    const Counted counted = count_keywords(spans.non_public, spans.private_keyword, spans.public_keyword,
                                           end - blanks > 7, area, kSignOfP);
    public_count += counted.public_count;
    private_count += counted.private_count;
    return true;
  }

  // The tally with the pieces counted here added.
  BlockTally result(const char* data, std::size_t bytes) {
    tally.pieces += pieces;
    tally.public_count += public_count;
    tally.private_count += private_count;
    return tally.result(data, bytes);
  }

  PieceTally& tally;
  // Counted apart from the tally's own: these stay in registers.
  std::size_t pieces = 0;
  int64_t public_count = 0;
  int64_t private_count = 0;
};

// Blocks whose line ends are written out before their lines are looked at:
// the loop over the lines then has no branch on how many end in a block,
// which the lines' random lengths would make a guess.
constexpr std::size_t kChunk = 64;
// Room for a block's 64 ends more than a chunk holds: a block's ends are
// written in whole groups of 4 or 16, the ones past its count written over
// by the next block's.
using LineEnds = uint32_t[(kChunk + 1) * byte_mask::kBlock];

// Whether the block at `base` and a piece's reach after it are there.
inline bool block_with_reach(std::size_t size, std::size_t base) {
  return size - base >= byte_mask::kBlock + kReach;
}

// Writes the first line end of `feeds` (64, past the block, when there is
// none) and returns the others.
[[gnu::target("bmi")]] [[gnu::always_inline]] inline uint64_t write_end(uint32_t& end, uint32_t offset, uint64_t feeds) {
  end = offset + static_cast<uint32_t>(_tzcnt_u64(feeds));
  return _blsr_u64(feeds);
}

// Writes the line ends of up to kChunk blocks from `base` to `ends`, as
// offsets from it, and moves `base` past them; returns their number. Four
// are written for every block, whatever its count, the extra ones written
// over by the next block's: most blocks hold no more than four.
[[gnu::target("avx2,bmi,popcnt")]] std::size_t line_ends(const char* data, std::size_t size, std::size_t& base,
                                                       LineEnds& ends) {
  const std::size_t first = base;
  std::size_t count = 0;
  for (std::size_t block = 0; block < kChunk && block_with_reach(size, base); ++block, base += byte_mask::kBlock) {
    uint64_t feeds = byte_mask::of_block_by_32(data + base, '\n');
    const auto in_block = static_cast<std::size_t>(_mm_popcnt_u64(feeds));
    const auto offset = static_cast<uint32_t>(base - first);
    for (std::size_t k = 0; k < 4; ++k) feeds = write_end(ends[count + k], offset, feeds);
    for (std::size_t k = 4; k < in_block; ++k) feeds = write_end(ends[count + k], offset, feeds);
    count += in_block;
  }
  return count;
}

// Writes 16 line ends from their places in a block (bytes) and the block's
// offset.
[[gnu::target("avx512f,avx512bw")]] inline void write_sixteen(uint32_t* at, __m128i places, __m512i offset) {
  _mm512_storeu_si512(at, _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, places), offset));
}

// The same, a block in one register, its line ends' places packed by the
// byte compress of AVX-512: most blocks hold fewer than 16, written at
// once.
[[gnu::target("avx512f,avx512bw,avx512vbmi2,popcnt")]] std::size_t packed_line_ends(const char* data, std::size_t size,
                                                                                 std::size_t& base, LineEnds& ends) {
  const __m512i places = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48,  //
                                         47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32,  //
                                         31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,  //
                                         15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const std::size_t first = base;
  std::size_t count = 0;
  for (std::size_t block = 0; block < kChunk && block_with_reach(size, base); ++block, base += byte_mask::kBlock) {
    const __m512i bytes = _mm512_loadu_si512(data + base);
    const __mmask64 feeds = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    const __m512i packed = _mm512_maskz_compress_epi8(feeds, places);
    const __m512i offset = _mm512_set1_epi32(static_cast<int>(base - first));
    const auto in_block = static_cast<std::size_t>(_mm_popcnt_u64(feeds));
    alignas(64) uint8_t places_of_ends[64];
    _mm512_store_si512(places_of_ends, packed);
    write_sixteen(&ends[count], _mm_load_si128(reinterpret_cast<const __m128i*>(places_of_ends)), offset);
    for (std::size_t k = 16; k < in_block; ++k) ends[count + k] = static_cast<uint32_t>(base - first) + places_of_ends[k];
    count += in_block;
  }
  return count;
}

// Tallies one line that the looks do not settle at once: its first piece
// by the looks where they tell, else by the tally; the pieces of the rest
// of a long line are only counted. False when it ended the block.
template <class Looks>
[[gnu::target("avx2,bmi,popcnt")]] bool tally_line(Looks& looks, const char* line, std::size_t size) {
  const std::size_t first = size < pieces::kPieceMax ? size : pieces::kPieceMax;
  if (!looks.look(line, first) && !looks.tally.add(line, first, true)) return false;
  looks.pieces += pieces::count_of(size) - 1;
  return true;
}

// line_ends or packed_line_ends.
using EndFinder = std::size_t (*)(const char* data, std::size_t size, std::size_t& base, LineEnds& ends);

// The tally of a buffer without a NUL byte under plain rules, a line at a
// time. The end of the buffer, where less than a block and a piece's reach
// follow the last line end looked at, goes to PieceTally piece by piece.

template <int kSignOfP, CountLineGoes kCountLines>
[[gnu::target("avx2,bmi,popcnt")]] BlockTally tally_lines(const char* data, std::size_t size, bool last,
                                                        const CountRules& rules, EndFinder find_ends) {
  PieceTally tally(rules);
  PieceLooks<kSignOfP, kCountLines> looks{tally};
  std::size_t start = 0;  // the next line's start; everything before it is tallied
  LineEnds ends;
  for (std::size_t base = 0; block_with_reach(size, base);) {
    const std::size_t chunk = base;
    const std::size_t count = find_ends(data, size, base, ends);
    for (std::size_t i = 0; i < count; ++i) {
      // The lines of one piece that the looks settle, in a loop without a
      // call, which keeps its values in registers.
      for (; i < count; ++i) {
        const std::size_t size_of_line = chunk + ends[i] + 1 - start;
        if (size_of_line > pieces::kPieceMax || !looks.look(data + start, size_of_line)) break;
        start += size_of_line;
      }
      if (i == count) break;
      const std::size_t line = start;
      start = chunk + ends[i] + 1;
      if (!tally_line(looks, data + line, start - line)) return looks.result(data, 0);
    }
  }
  auto add = [&](const char* piece, std::size_t piece_size, bool begins_line) {
    return tally.add(piece, piece_size, begins_line);
  };
  return looks.result(data, start + pieces::for_each(data + start, size - start, last, add));
}

template <int kSignOfP>
BlockTally tally_lines_for(const char* data, std::size_t size, bool last, const CountRules& rules,
                           EndFinder find_ends) {
  switch (count_line_goes(rules)) {
    case CountLineGoes::kPublic:
      return tally_lines<kSignOfP, CountLineGoes::kPublic>(data, size, last, rules, find_ends);
    case CountLineGoes::kPrivate:
      return tally_lines<kSignOfP, CountLineGoes::kPrivate>(data, size, last, rules, find_ends);
    case CountLineGoes::kNowhere:
      break;
  }
  return tally_lines<kSignOfP, CountLineGoes::kNowhere>(data, size, last, rules, find_ends);
}

}  // namespace

bool has_line_looks(LineEndScan scan) {
  static const bool avx2 =
      __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("popcnt");
  static const bool packing = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vbmi2");
  return scan == LineEndScan::k32 ? avx2 : packing;
}

BlockTally tally_by_looks(LineEndScan scan, const char* data, std::size_t size, bool last, const CountRules& rules) {
  const EndFinder find_ends = scan == LineEndScan::k32 ? line_ends : packed_line_ends;
  if (rules.opt_p > 0) return tally_lines_for<1>(data, size, last, rules, find_ends);
  if (rules.opt_p < 0) return tally_lines_for<-1>(data, size, last, rules, find_ends);
  return tally_lines_for<0>(data, size, last, rules, find_ends);
}

#else

bool has_line_looks(LineEndScan) { return false; }
BlockTally tally_by_looks(LineEndScan, const char*, std::size_t, bool, const CountRules&) { return {}; }

#endif
