#include "line_looks.h"

#include <array>
#include <cassert>
#include <cstring>
#include <optional>

#include "ascii.h"
#include "byte_mask.h"
#include "piece_tally.h"
#include "pieces.h"
#include "processor_features.h"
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

  // Counts one piece that begins a line, kReach bytes of it readable, where
  // the looks tell what it counts; false, counting nothing, where
  // PieceTally must. The piece's text ends at `end`, before its line end (a line feed, and a CR
  // in front of it); the blanks stop there.
  [[gnu::target("avx2,bmi,popcnt")]] [[gnu::always_inline]] bool look(const char* piece, std::size_t end) {
    uint64_t word;
    std::memcpy(&word, piece, 8);
    const std::size_t blanks = static_cast<std::size_t>(_tzcnt_u64(word ^ 0x2020202020202020u)) / 8;
    const char* text = piece + blanks;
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
// written at least 4 at a time, the ones past its count written over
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

// The line feeds of the block at p, as bits; where a byte of it is NUL, a
// byte of `nuls` is set.
[[gnu::target("avx2")]] [[gnu::always_inline]] inline uint64_t feeds_of_block(const char* p, __m256i& nuls) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i feed = _mm256_set1_epi8('\n');
  nuls = _mm256_or_si256(nuls, _mm256_cmpeq_epi8(_mm256_min_epu8(low, high), _mm256_setzero_si256()));
  const auto low_feeds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, feed)));
  const auto high_feeds = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, feed)));
  return low_feeds | uint64_t{high_feeds} << 32;
}

// A chunk's line ends, and whether its bytes hold a NUL (a damaged log).
struct ChunkEnds {
  std::size_t count;
  bool nul;
};

// Writes the line ends of up to kChunk blocks from `base` to `ends`, as
// offsets from it, and moves `base` past them. Four are written for every
// block, whatever its count, the extra ones written over by the next
// block's: most blocks hold no more than four. The same looks at the bytes
// tell whether a NUL is among them, so no pass of its own looks for one.
[[gnu::target("avx2,bmi,popcnt")]] ChunkEnds line_ends(const char* data, std::size_t size, std::size_t& base,
                                                     LineEnds& ends) {
  const std::size_t first = base;
  std::size_t count = 0;
  __m256i nuls = _mm256_setzero_si256();
  for (std::size_t block = 0; block < kChunk && block_with_reach(size, base); ++block, base += byte_mask::kBlock) {
    uint64_t feeds = feeds_of_block(data + base, nuls);
    const auto in_block = static_cast<std::size_t>(_mm_popcnt_u64(feeds));
    const auto offset = static_cast<uint32_t>(base - first);
    assert(count + (in_block > 4 ? in_block : 4) <= std::size(ends));
    for (std::size_t k = 0; k < 4; ++k) feeds = write_end(ends[count + k], offset, feeds);
    for (std::size_t k = 4; k < in_block; ++k) feeds = write_end(ends[count + k], offset, feeds);
    count += in_block;
  }
  return {count, _mm256_testz_si256(nuls, nuls) == 0};
}

// Tallies one line that the looks do not settle at once: its first piece
// by the looks where they tell, else by the tally; the pieces of the rest
// of a long line are only counted. False when it ended the block.
template <class Looks>
[[gnu::target("avx2,bmi,popcnt")]] bool tally_line(Looks& looks, const char* line, std::size_t size) {
  const std::size_t first = size < pieces::kPieceMax ? size : pieces::kPieceMax;
  if (!looks.look(line, first - line_end_size(line, first)) && !looks.tally.add(line, first, true)) return false;
  looks.pieces += pieces::count_of(size) - 1;
  return true;
}

// The tally of a buffer under plain rules, a line at a time; nullopt when
// a NUL byte is among the bytes it looked at before the block ended. The
// end of the buffer, where less than a block and a piece's reach follow
// the last line end looked at, goes to PieceTally piece by piece.
template <int kSignOfP, CountLineGoes kCountLines>
[[gnu::target("avx2,bmi,popcnt")]] std::optional<BlockTally> tally_lines(const char* data, std::size_t size,
                                                                       bool last, const CountRules& rules) {
  PieceTally tally(rules);
  PieceLooks<kSignOfP, kCountLines> looks{tally};
  std::size_t start = 0;  // the next line's start; everything before it is tallied
  LineEnds ends;
  for (std::size_t base = 0; block_with_reach(size, base);) {
    const std::size_t chunk = base;
    const auto [count, nul] = line_ends(data, size, base, ends);
    if (nul) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      // The lines of one piece that the looks settle, in a loop without a
      // call, which keeps its values in registers.
      for (; i < count; ++i) {
        const std::size_t size_of_line = chunk + ends[i] + 1 - start;
        // The line ends in a line feed; a CR before it is part of the end.
        const std::size_t end = size_of_line - 1 - (size_of_line >= 2 && data[chunk + ends[i] - 1] == '\r');
        // A line that ends in a block with reach starts early enough for
        // the looks' loads.
        assert(start + kReach <= size);
        if (size_of_line > pieces::kPieceMax || !looks.look(data + start, end)) break;
        start += size_of_line;
      }
      if (i == count) break;
      const std::size_t line = start;
      assert(line + kReach <= size);
      start = chunk + ends[i] + 1;
      if (!tally_line(looks, data + line, start - line)) return looks.result(data, 0);
    }
  }
  if (std::memchr(data + start, '\0', size - start) != nullptr) return std::nullopt;
  auto add = [&](const char* piece, std::size_t piece_size, bool begins_line) {
    return tally.add(piece, piece_size, begins_line);
  };
  return looks.result(data, start + pieces::for_each(data + start, size - start, last, add));
}

template <int kSignOfP>
std::optional<BlockTally> tally_lines_for(const char* data, std::size_t size, bool last, const CountRules& rules) {
  switch (count_line_goes(rules)) {
    case CountLineGoes::kPublic:
      return tally_lines<kSignOfP, CountLineGoes::kPublic>(data, size, last, rules);
    case CountLineGoes::kPrivate:
      return tally_lines<kSignOfP, CountLineGoes::kPrivate>(data, size, last, rules);
    case CountLineGoes::kNowhere:
      break;
  }
  return tally_lines<kSignOfP, CountLineGoes::kNowhere>(data, size, last, rules);
}

}  // namespace

bool has_line_looks() {
  static const bool avx2 = processor_features::has_avx2_bmi_popcnt();
  return avx2;
}

std::optional<BlockTally> tally_by_looks(const char* data, std::size_t size, bool last, const CountRules& rules) {
  if (rules.opt_p > 0) return tally_lines_for<1>(data, size, last, rules);
  if (rules.opt_p < 0) return tally_lines_for<-1>(data, size, last, rules);
  return tally_lines_for<0>(data, size, last, rules);
}

#else

bool has_line_looks() { return false; }
std::optional<BlockTally> tally_by_looks(const char*, std::size_t, bool, const CountRules&) { return std::nullopt; }

#endif
