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
#include "text_starts.h"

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

// Counts the lines that begin a piece under plain rules, the sign of "/p"
// and where count lines go fixed, from a few 16-byte looks at each
// (text_look.h) where those tell; PieceTally takes the others. A message
// line counts by the keyword spans at its text start and its text's last
// character (the one before the piece's line end), as count_message_line
// counts it: a count needs that character to be a digit, which no
// keyword's letters are, so the spans then lie inside the text, as the
// tests of the text see them. A count line (its text begins with a digit)
// counts as count_line counts it. Lines that begin with a C (a marker line
// may), whose text begins after more than eight blanks where only the
// line's bytes tell where it begins, and count lines that the looks do not
// settle go to PieceTally. The pieces themselves are counted apart, from
// the line feeds.
template <int kSignOfP, CountLineGoes kCountLines>
struct PieceLooks {
  static constexpr bool kCountsPublic = kCountLines == CountLineGoes::kPublic;
  static constexpr bool kCountsPrivate = kCountLines == CountLineGoes::kPrivate;

  // Counts a count line (its text begins with a digit) from its text,
  // which begins at `text` and is `size` bytes long before its line end (or
  // the piece's end), where the looks tell; false, counting nothing, where
  // PieceTally must. 33 bytes from `text` must be readable.
  [[gnu::target("avx2,bmi,popcnt")]] [[gnu::always_inline]] bool look_at_count(const char* text, std::size_t size) {
    const text_look::CountLine count_line = text_look::count_line_at(text, size);
    public_count += kCountsPublic ? count_line.count : 0;
    private_count += kCountsPrivate ? count_line.count : 0;
    return count_line.known;
  }

  // Counts a message line from its text, which begins with neither a digit
  // nor a blank; 16 bytes from `text` must be readable.
  [[gnu::target("avx2,bmi,popcnt")]] [[gnu::always_inline]] void look_at_keywords(const char* text, std::size_t size) {
    const text_look::Spans spans = text_look::spans_at(text);
    // Without text the first byte stands for the last: a blank or a line end.
    const char* last_char = text + (size > 0 ? size - 1 : 0);
    const bool area = (kFirstLook[static_cast<unsigned char>(*last_char)] & kDigit) != 0;
    const Counted counted = count_keywords(spans.non_public, spans.private_keyword, spans.public_keyword, size > 7,
                                           area, kSignOfP);
    public_count += counted.public_count;
    private_count += counted.private_count;
  }

  // Counts the line at `line` from its text, which begins at `text`, where
  // the looks tell what it counts; false, counting nothing, where
  // PieceTally must. `size` and the bytes readable are as above.
  [[gnu::target("avx2,bmi,popcnt")]] [[gnu::always_inline]] bool look_at(const char* line, const char* text,
                                                                        std::size_t size) {
    const unsigned special = (kFirstLook[static_cast<unsigned char>(*text)] & (kDigit | kBlank)) |
                             (kFirstLook[static_cast<unsigned char>(*line)] & kLetterC);
    if (special != 0) [[unlikely]] return is_digit(*text) && look_at_count(text, size);
    look_at_keywords(text, size);
    return true;
  }

  // The same for a piece that begins a line, kReach bytes of it readable,
  // its text ending at `end`, before its line end (a line feed, and a CR in
  // front of it); the blanks stop there.
  [[gnu::target("avx2,bmi,popcnt")]] bool look(const char* piece, std::size_t end) {
    uint64_t word;
    std::memcpy(&word, piece, 8);
    const std::size_t blanks = static_cast<std::size_t>(_tzcnt_u64(word ^ 0x2020202020202020u)) / 8;
    return look_at(piece, piece + blanks, end - blanks);
  }

  // The tally with the pieces counted here added.
  BlockTally result(const char* data, std::size_t bytes) {
    // The lines handed to the tally were counted here too.
    tally.pieces += pieces - handed;
    tally.public_count += public_count;
    tally.private_count += private_count;
    return tally.result(data, bytes);
  }

  PieceTally& tally;
  // Counted apart from the tally's own: these stay in registers.
  std::size_t pieces = 0;
  std::size_t handed = 0;  // lines that PieceTally counted and classified
  int64_t public_count = 0;
  int64_t private_count = 0;
};

// Blocks whose masks are written out before their lines are looked at: the
// loop over the lines then has no branch on how many there are in a block,
// which the lines' random lengths would make a guess.
constexpr std::size_t kChunk = 256;

// The offsets from a chunk's start of texts of one kind, in order. A text
// that may count is a byte after a line start and before its line feed,
// so a block holds at most 32; one more place is for the offset that
// add_texts writes for a block without one.
struct Texts {
  uint32_t offsets[kChunk * byte_mask::kBlock / 2 + 1];
  std::size_t count;
};

// Writes the offsets of the bits of `texts`, those of the block at `block`,
// at `out` in `texts_of_kind` and returns the end of them. The first is
// written whatever the count, to be written over by the next block's when
// there is none: most blocks hold no more than one.
[[gnu::target("bmi,popcnt")]] [[gnu::always_inline]] inline uint32_t* add_texts([[maybe_unused]] Texts& texts_of_kind,
                                                                                uint32_t* out, uint32_t block,
                                                                                uint64_t texts) {
  const auto in_block = static_cast<std::size_t>(_mm_popcnt_u64(texts));
  assert(out + (in_block > 1 ? in_block : 1) <= std::end(texts_of_kind.offsets));
  *out = block + static_cast<uint32_t>(_tzcnt_u64(texts));
  if (in_block > 1) [[unlikely]] {
    uint32_t* rest = out;
    for (uint64_t bits = _blsr_u64(texts); bits != 0; bits = _blsr_u64(bits)) {
      *++rest = block + static_cast<uint32_t>(_tzcnt_u64(bits));
    }
  }
  return out + in_block;
}

struct Chunk {
  // feeds[k + 1] holds the line feeds of the chunk's block k, feeds[0]
  // those of the block before it and feeds[blocks + 1] those of the block
  // after it (of its first 32 bytes).
  uint64_t feeds[kChunk + 2];
  // The texts of block k that may count: those that begin with six
  // keyword bytes (a fifth of a log's lines) at keyword_starts[k], the
  // count lines' (their texts begin with a digit) at digit_starts[k].
  uint64_t keyword_starts[kChunk];
  uint64_t digit_starts[kChunk];
  // The same as offsets. Each kind is looked at in a loop of its own,
  // with no branch on a line's kind.
  Texts keyword_texts;
  Texts digit_texts;
  std::size_t blocks;
  bool nul;  // a NUL byte among the chunk's bytes (a damaged log)
};

// The state of a scan of blocks that goes on from chunk to chunk.
struct BlockScan {
  std::size_t base = 0;  // the next block
  text_starts::TextStarts starts;
  pieces::PieceCount count;  // the pieces of the lines that end in the blocks looked at
};

// Looks at the bytes of up to kChunk blocks from `scan.base`, up to `end`,
// and moves the scan past them: writes their line feeds and the texts
// that may count. The same looks at the bytes tell whether a NUL is among
// them, so no pass of its own looks for one. The block after the last is
// looked at for the line feeds of its first 32 bytes (which kReach leaves
// readable): where the lines that begin in the last block end.
static_assert(kReach >= 32, "the 32 bytes after the last block are read");

[[gnu::target("avx2")]] void mask_blocks(const char* data, std::size_t end, BlockScan& scan, Chunk& chunk) {
  text_starts::TextStarts starts = scan.starts;  // in registers: nothing the chunk's writes change
  const char* block = data + scan.base;
  const std::size_t left = (end - scan.base) / byte_mask::kBlock;
  const std::size_t blocks = left < kChunk ? left : kChunk;
  __m256i least = _mm256_set1_epi8(-1);
  chunk.feeds[0] = starts.last_feeds;
  for (std::size_t k = 0; k < blocks; ++k, block += byte_mask::kBlock) {
    byte_mask::prefetch_page_ahead(block);
    const text_starts::Block masks = text_starts::of_block(block, least);
    chunk.feeds[k + 1] = masks.feeds;
    const uint64_t texts = starts.next(masks.feeds, masks.blanks);
    chunk.digit_starts[k] = texts & masks.digits;
    chunk.keyword_starts[k] = texts & ~(masks.digits | text_starts::no_six_keyword_bytes(masks.others));
  }
  chunk.feeds[blocks + 1] = byte_mask::of_32_bytes(block, '\n');
  chunk.blocks = blocks;
  const __m256i nuls = _mm256_cmpeq_epi8(least, _mm256_setzero_si256());
  chunk.nul = _mm256_testz_si256(nuls, nuls) == 0;
  scan.starts = starts;
  scan.base = static_cast<std::size_t>(block - data);
}

// Counts the pieces of the chunk's blocks, the chunk at `chunk_base`, and
// writes where the texts that may count begin.
[[gnu::target("bmi,bmi2,lzcnt,popcnt")]] void find_texts(std::size_t chunk_base, pieces::PieceCount& piece_count,
                                                         Chunk& chunk) {
  pieces::PieceCount count = piece_count;
  uint32_t* keyword_end = chunk.keyword_texts.offsets;
  uint32_t* digit_end = chunk.digit_texts.offsets;
  for (std::size_t k = 0; k < chunk.blocks; ++k) {
    const auto offset = static_cast<uint32_t>(k * byte_mask::kBlock);
    count.add_lines(chunk.feeds[k + 1], chunk_base + offset);
    keyword_end = add_texts(chunk.keyword_texts, keyword_end, offset, chunk.keyword_starts[k]);
    digit_end = add_texts(chunk.digit_texts, digit_end, offset, chunk.digit_starts[k]);
  }
  chunk.keyword_texts.count = static_cast<std::size_t>(keyword_end - chunk.keyword_texts.offsets);
  chunk.digit_texts.count = static_cast<std::size_t>(digit_end - chunk.digit_texts.offsets);
  piece_count = count;
}

// Where a line whose text may count lies, as the masks tell it.
struct LineAt {
  std::size_t start;
  std::size_t feed;  // its line feed
  // The masks tell where it lies (its line feed and start are no further
  // than a block away), and it is no longer than a piece.
  bool whole;
};

// The line of the text at `offset` of the chunk at `chunk_base`: its line
// feed is the first at or after the text, its start right after the line
// feed before it; only blanks stand between that and the text.
[[gnu::target("bmi,bmi2,lzcnt")]] [[gnu::always_inline]] inline LineAt line_of_text(const Chunk& chunk,
                                                                                    std::size_t chunk_base,
                                                                                    std::size_t offset) {
  const std::size_t block = offset / byte_mask::kBlock;
  const auto shift = static_cast<unsigned>(offset % byte_mask::kBlock);
  const uint64_t after = text_starts::bits_from(chunk.feeds[block + 1], chunk.feeds[block + 2], shift);
  // Bit 63 stands for the byte before the text.
  const uint64_t before = text_starts::bits_from(chunk.feeds[block], chunk.feeds[block + 1], shift);
  const std::size_t text = chunk_base + offset;
  // 64 each where the masks hold no line feed.
  const auto blanks = static_cast<std::size_t>(_lzcnt_u64(before));
  const auto to_feed = static_cast<std::size_t>(_tzcnt_u64(after));
  const bool whole = ((blanks | to_feed) < byte_mask::kBlock) & (blanks + to_feed < pieces::kPieceMax);
  return {text - blanks, text + to_feed, whole};
}

// Where the line of the text at `text` begins, from its bytes.
std::size_t start_of_line(const char* data, std::size_t text) {
  while (text > 0 && data[text - 1] != '\n') --text;
  return text;
}

// Where the line of the text at `text` ends, from its bytes: its line
// feed before `end`, or `end`.
std::size_t feed_of_line(const char* data, std::size_t text, std::size_t end) {
  const void* feed = std::memchr(data + text, '\n', end - text);
  return feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) : end;
}

// Counts the line of the text at `text`, which the masks do not settle,
// from its bytes: its first piece, looked at or handed to the tally; the
// pieces of the rest of a long line count nothing. A line whose line feed
// is at `end` or after it is left for the rest of the buffer. False when
// it is a marker line, which ends the block; `marker` is then its start.
template <class Looks>
[[gnu::target("avx2,bmi,popcnt")]] bool look_at_bytes(Looks& looks, const char* data, std::size_t text,
                                                     std::size_t end, std::size_t& marker) {
  assert(text < end);  // so its line's start has kReach readable bytes
  const std::size_t feed = feed_of_line(data, text, end);
  if (feed == end) return true;
  const std::size_t start = start_of_line(data, text);
  const std::size_t size = feed + 1 - start;
  const std::size_t first = size < pieces::kPieceMax ? size : pieces::kPieceMax;
  const char* line = data + start;
  if (looks.look(line, first - line_end_size(line, first))) return true;
  if (!looks.tally.add(line, first, true)) {
    marker = start;
    return false;
  }
  ++looks.handed;
  return true;
}

// The two kinds of text that may count.
enum class TextKind { kKeywords, kDigit };

// Looks at the lines of the first `count` of a chunk's texts of one kind,
// in order, and counts what they count. The lines whose line feed is at
// `end` or after it are left for the rest of the buffer. False when a
// marker line ends the block; `marker` is then its start.
template <TextKind kKind, class Looks, class TextsOfAKind>
[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt")]] [[gnu::always_inline]] inline bool look_at_lines(
    Looks& looks, const char* data, std::size_t chunk_base, const Chunk& chunk, const TextsOfAKind& texts,
    std::size_t count, std::size_t end, std::size_t& marker) {
  for (std::size_t i = 0; i < count; ++i) {
    // The lines that the looks settle, in a loop without a call, which
    // keeps its values in registers.
    for (; i < count; ++i) {
      const std::size_t text = chunk_base + texts.offsets[i];
      // A text found in the blocks lies before their end, which kReach
      // readable bytes follow: enough for the looks at it.
      assert(text < end);
      const LineAt line = line_of_text(chunk, chunk_base, texts.offsets[i]);
      if (!(line.whole & (line.feed < end))) break;
      // The line ends in a line feed; a CR before it is part of the end.
      const std::size_t size = line.feed - text - (data[line.feed - 1] == '\r');
      if constexpr (kKind == TextKind::kDigit) {
        if (!looks.look_at_count(data + text, size)) break;
      } else {
        // A line that begins with a C may be a marker line.
        if (kFirstLook[static_cast<unsigned char>(data[line.start])] & kLetterC) break;
        looks.look_at_keywords(data + text, size);
      }
    }
    if (i == count) break;
    if (!look_at_bytes(looks, data, chunk_base + texts.offsets[i], end, marker)) return false;
  }
  return true;
}

// Looks at the lines of a chunk whose texts may count, and counts what
// they count; the lines whose line feed is at `end` or after it are left
// for the rest of the buffer. False when a marker line ends the block;
// `marker` is then its start.
template <class Looks>
[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt")]] bool look_at_texts(Looks& looks, const char* data, std::size_t chunk_base,
                                                                 const Chunk& chunk, std::size_t end,
                                                                 std::size_t& marker) {
  const bool block_goes_on = look_at_lines<TextKind::kKeywords>(looks, data, chunk_base, chunk, chunk.keyword_texts,
                                                                chunk.keyword_texts.count, end, marker);
  // A count line, whose text begins with a digit, is never a marker line;
  // only those before a marker line that ended the block count.
  std::size_t count_lines = chunk.digit_texts.count;
  if (!block_goes_on) {
    while (count_lines > 0 && chunk_base + chunk.digit_texts.offsets[count_lines - 1] >= marker) --count_lines;
  }
  look_at_lines<TextKind::kDigit>(looks, data, chunk_base, chunk, chunk.digit_texts, count_lines, end, marker);
  return block_goes_on;
}

// The pieces of the lines that end in a chunk before `marker`, counted on
// from `count`.
std::size_t pieces_before(const Chunk& chunk, std::size_t chunk_base, std::size_t marker, pieces::PieceCount count) {
  for (std::size_t block = 0; block < chunk.blocks; ++block) {
    const std::size_t base = chunk_base + block * byte_mask::kBlock;
    if (base >= marker) break;
    const std::size_t before = marker - base;
    const uint64_t below = before >= byte_mask::kBlock ? ~uint64_t{0} : (uint64_t{1} << before) - 1;
    count.add_lines(chunk.feeds[block + 1] & below, base);
  }
  return count.pieces;
}

// The tally of a buffer under plain rules, from the masks of its whole
// blocks; nullopt when a NUL byte is among the bytes it looked at before
// the block ended. The end of the buffer, where less than a block and a
// piece's reach follow, goes to PieceTally piece by piece from the line
// start after the last line feed in the blocks.
template <int kSignOfP, CountLineGoes kCountLines>
[[gnu::target("avx2,bmi,bmi2,lzcnt,popcnt")]] std::optional<BlockTally> tally_lines(const char* data, std::size_t size,
                                                                                    bool last,
                                                                                    const CountRules& rules) {
  PieceTally tally(rules);
  PieceLooks<kSignOfP, kCountLines> looks{tally};
  const std::size_t blocks_end =
      size >= byte_mask::kBlock + kReach ? (size - kReach) / byte_mask::kBlock * byte_mask::kBlock : 0;
  BlockScan scan;
  Chunk chunk;
  while (scan.base < blocks_end) {
    const std::size_t chunk_base = scan.base;
    const pieces::PieceCount before_chunk = scan.count;
    mask_blocks(data, blocks_end, scan, chunk);
    if (chunk.nul) return std::nullopt;
    find_texts(chunk_base, scan.count, chunk);
    std::size_t marker = 0;
    if (!look_at_texts(looks, data, chunk_base, chunk, blocks_end, marker)) {
      looks.pieces = pieces_before(chunk, chunk_base, marker, before_chunk);
      return looks.result(data, 0);
    }
  }
  looks.pieces = scan.count.pieces;
  const std::size_t start = scan.count.line_start;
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
  static const bool avx2 = processor_features::has_avx2_bmi_bmi2_lzcnt_popcnt();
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
