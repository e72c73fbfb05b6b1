// Cutting a buffer of the callers log into the pieces that a line read with
// room for 81 characters gives, without a call per piece: the line feeds of
// each 64-byte block come as one bit mask, and a piece ends right after a
// line feed or after 81 bytes, whichever comes first.
//
// Only the first piece of a line is the line as the host wrote it; the
// pieces after it hold the rest of a long line, text a caller may control.
// So each piece comes with whether it begins a line.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "byte_mask.h"

namespace pieces {

constexpr std::size_t kPieceMax = 81;

// The number of pieces a stretch of `size` bytes without a line feed, or
// ending in its only one, is cut into.
constexpr std::size_t count_of(std::size_t size) { return (size + kPieceMax - 1) / kPieceMax; }

// The running piece count of a scan that looks at the line feeds of whole
// 64-byte blocks. A line of L bytes (its line feed included) is
// ceil(L / 81) pieces. Line feeds within one block are at most 64 bytes
// apart, so of a block's lines only the first can be longer than a piece.
struct PieceCount {
  std::size_t pieces = 0;
  std::size_t line_start = 0;  // the current line's start

  // Counts the lines that end at the line feeds in `feeds`, the mask of the
  // block at `base`. Most lines are no longer than a piece: the test for
  // one that is costs a subtraction and a compare, and it is made for a
  // block without a line feed too (which tests as if one followed it, and
  // adds nothing), without a test of its own before it.
  [[gnu::always_inline]] void add_lines(uint64_t feeds, std::size_t base) {
    const std::size_t first_feed = base + static_cast<std::size_t>(std::countr_zero(feeds));
    const std::size_t length = first_feed - line_start;  // before the line feed
    // Its last piece is counted by its line feed.
    if (length >= kPieceMax) [[unlikely]]
      pieces += feeds != 0 ? length / kPieceMax : 0;
    pieces += static_cast<std::size_t>(std::popcount(feeds));
    const std::size_t after_last = base + byte_mask::kBlock - static_cast<std::size_t>(std::countl_zero(feeds));
    line_start = feeds != 0 ? after_last : line_start;
  }
};

// Hands the whole pieces of [data, data + size) to visit(piece, size,
// begins_line) in order, until visit returns false. `data` must begin at a
// line start. A stretch at the end without a line feed is a whole piece
// only when `last` (the end of the file) and otherwise is left for the
// caller to complete. Returns the number of bytes handed out, up to the
// end of the piece on which visit returned false; they end at a piece end.
template <class Visit>
std::size_t for_each(const char* data, std::size_t size, bool last, Visit&& visit) {
  std::size_t start = 0;  // the next piece's start
  // Hands out the rest of a line, from its start up to `end`: whole 81-byte
  // pieces first.
  auto cut_to = [&](std::size_t end) {
    for (bool begins_line = true;; begins_line = false) {
      const std::size_t length = end - start < kPieceMax ? end - start : kPieceMax;
      // Every caller hands out at least one byte; no piece is empty or
      // longer than a line read gives.
      assert(length > 0 && end <= size);
      const bool go_on = visit(data + start, length, begins_line);
      start += length;
      if (!go_on) return false;
      if (start == end) return true;
    }
  };
  for (std::size_t base = 0; base < size; base += byte_mask::kBlock) {
    for (uint64_t feeds = byte_mask::at(data, base, size, '\n'); feeds != 0; feeds &= feeds - 1) {
      if (!cut_to(base + static_cast<std::size_t>(__builtin_ctzll(feeds)) + 1)) return start;
    }
  }
  // No line feed after `start`: only 81-byte pieces are whole, unless the
  // file ends here.
  const std::size_t whole = last ? size : start + (size - start) / kPieceMax * kPieceMax;
  if (whole > start) cut_to(whole);
  return start;
}

}  // namespace pieces
