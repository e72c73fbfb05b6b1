// The model of the PC's 80 x 25 text screen that every console mode writes.
//
// Coordinates inside are 0-based screen positions; the window is inclusive.
// The cursor always lies inside the window. Rows changed since the renderer
// last looked are marked dirty, so a render compares only those rows.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "console.h"

namespace con_detail {

inline bool operator==(const con::Cell& a, const con::Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

class Screen {
 public:
  Screen() { reset(); }

  // Blank light gray on black, full-screen window, cursor home.
  void reset();
  // Window in 1-based screen coordinates; false (and no change) when it does
  // not fit the screen. A new window homes the cursor.
  bool set_window(int left, int top, int right, int bottom);
  void set_text_colour(int colour) { attr_ = static_cast<unsigned char>((attr_ & 0xF0) | (colour & 0x0F)); }
  void set_background(int colour) { attr_ = static_cast<unsigned char>((attr_ & 0x0F) | ((colour & 0x0F) << 4)); }
  void clear_window();
  // Window-relative, 1-based; false (and no move) outside the window.
  bool move_to(int column, int row);

  // Console output: "\r", "\n", "\b" and the bell act, every other byte
  // is a character.
  void put(unsigned char byte);
  void put_text(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) put(static_cast<unsigned char>(text[i]));
  }
  // Any byte as a character, control bytes included (text from outside
  // the program, shown as it stands).
  void put_char(unsigned char byte);

  int window_column() const { return column_ - left_ + 1; }
  int window_row() const { return row_ - top_ + 1; }
  int cursor_column() const { return column_; }  // 0-based screen position
  int cursor_row() const { return row_; }
  const con::Cell& at(int column, int row) const { return cells_[row][column]; }  // 0-based
  // The characters of a row (0-based), all 80, trailing blanks kept.
  std::string row_chars(int row) const;

  bool row_dirty(int row) const { return dirty_[row]; }
  void clear_dirty() { dirty_.fill(false); }
  // Bells rung since the last call.
  int take_bells() {
    const int bells = bells_;
    bells_ = 0;
    return bells;
  }

 private:
  void line_feed();
  void scroll_window_up();
  void blank_row_part(int row);

  con::Cell cells_[con::kRows][con::kColumns];
  std::array<bool, con::kRows> dirty_{};
  int left_ = 0, top_ = 0, right_ = con::kColumns - 1, bottom_ = con::kRows - 1;
  int column_ = 0, row_ = 0;
  unsigned char attr_ = 0x07;
  int bells_ = 0;
  // A "\r" was the last cursor change: the next character rewrites the line.
  bool rewrite_pending_ = false;
};

}  // namespace con_detail
