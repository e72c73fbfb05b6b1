/*
 * Keeps a grid of characters and attributes with a cursor confined to a window, and marks the rows
 * it changes as dirty. put acts on control bytes and hands the rest to put_char, which writes a
 * cell and wraps; both use line_feed, which scrolls at the window's bottom row. Edges and cursor
 * are stored 0-based on the whole screen, while set_window and move_to take 1-based numbers.
 */
#include "screen.h"

namespace con_detail {

void Screen::reset() {
  attr_ = 0x07;
  left_ = 0;
  top_ = 0;
  right_ = con::kColumns - 1;
  bottom_ = con::kRows - 1;
  // Uses the attribute and the window edges, so those are set first.
  clear_window();
  bells_ = 0;
}

bool Screen::set_window(int left, int top, int right, int bottom) {
  // A refused window leaves the old one and the cursor untouched.
  if (left < 1 || top < 1 || right > con::kColumns || bottom > con::kRows || left > right || top > bottom) return false;
  left_ = left - 1;
  top_ = top - 1;
  right_ = right - 1;
  bottom_ = bottom - 1;
  column_ = left_;
  row_ = top_;
  rewrite_pending_ = false;
  return true;
}

void Screen::blank_row_part(int row) {
  for (int column = left_; column <= right_; ++column) cells_[row][column] = con::Cell{' ', attr_};
  dirty_[row] = true;
}

void Screen::clear_window() {
  for (int row = top_; row <= bottom_; ++row) blank_row_part(row);
  column_ = left_;
  row_ = top_;
  rewrite_pending_ = false;
}

bool Screen::move_to(int column, int row) {
  // In a window whose left edge is column 11, left_ is 10, so column 1 gives x = 10.
  const int x = left_ + column - 1;
  const int y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return false;
  column_ = x;
  row_ = y;
  rewrite_pending_ = false;
  return true;
}

void Screen::scroll_window_up() {
  // Goes from the top down, so each row is copied before it is overwritten.
  for (int row = top_; row < bottom_; ++row) {
    for (int column = left_; column <= right_; ++column) cells_[row][column] = cells_[row + 1][column];
    dirty_[row] = true;
  }
  blank_row_part(bottom_);
}

// The column stays, so a bare "\n" continues below the current position.
void Screen::line_feed() {
  if (row_ < bottom_) {
    ++row_;
  } else {
    scroll_window_up();
  }
}

void Screen::put(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = left_;
      rewrite_pending_ = true;
      return;
    case '\n':
      rewrite_pending_ = false;
      line_feed();
      return;
    case '\a': ++bells_; return;
    case '\b':
      rewrite_pending_ = false;
      // Moves without erasing and stops at the window's left edge.
      if (column_ > left_) --column_;
      return;
    default: put_char(byte);
  }
}

void Screen::put_char(unsigned char byte) {
  // Text right after a "\r" rewrites the line: what the old, longer text
  // left to the right would otherwise stand after it ("...Done!ne!").
  if (rewrite_pending_) {
    for (int column = column_; column <= right_; ++column) cells_[row_][column] = con::Cell{' ', attr_};
    rewrite_pending_ = false;
  }
  cells_[row_][column_] = con::Cell{byte, attr_};
  dirty_[row_] = true;
  // The cursor wraps as soon as the last column is written, as the PC's
  // console output does.
  if (++column_ > right_) {
    column_ = left_;
    // Filling the window's bottom right cell therefore scrolls at once, before any further text
    // arrives.
    line_feed();
  }
}

std::string Screen::row_chars(int row) const {
  std::string text(con::kColumns, ' ');
  for (int column = 0; column < con::kColumns; ++column) text[column] = static_cast<char>(cells_[row][column].ch);
  return text;
}

}  // namespace con_detail
