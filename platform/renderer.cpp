/*
 * Turns the difference between the screen model and a remembered copy of the terminal into escape
 * sequences and UTF-8 text. The remembered cursor and pen let render() leave out moves and colour
 * changes that are already in effect. The output must therefore reach the terminal whole and in
 * order, or later renders build on a wrong picture.
 */
#include "renderer.h"

#include <charconv>

#include "cp437.h"

namespace con_detail {

namespace {

void append_number(std::string& out, int value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

int ansi_colour(int pc_colour) {
  // Swaps the red and blue bits: 1 becomes 4 and 3 becomes 6, while 2, 5 and 7 stay.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc_colour & 7];
}

std::string sgr(unsigned char attr) {
  const int text = attr & 0x0F;
  const int background = attr >> 4;
  std::string out = "\x1b[";
  append_number(out, ansi_colour(text) + (text >= 8 ? 90 : 30));
  out += ';';
  append_number(out, ansi_colour(background) + (background >= 8 ? 100 : 40));
  out += 'm';
  return out;
}

void Renderer::move_cursor(int column, int row, std::string& out) {
  if (column == column_ && row == row_) return;
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
  column_ = column;
  row_ = row;
}

void Renderer::render(Screen& screen, std::string& out) {
  if (!drawn_) {
    // The first render owns the whole terminal: what lay beside or below
    // the 80 x 25 cells before the program started is cleared away.
    out += "\x1b[0m\x1b[H\x1b[2J";
    column_ = 0;
    row_ = 0;
  }
  for (int row = 0; row < con::kRows; ++row) {
    if (drawn_ && !screen.row_dirty(row)) continue;
    for (int column = 0; column < con::kColumns; ++column) {
      const con::Cell& cell = screen.at(column, row);
      if (drawn_ && cell == shown_[row][column]) continue;
      // Adds nothing inside a run of changed cells: once column 5 is drawn, column_ is already 6.
      move_cursor(column, row, out);
      if (colour_ && cell.attr != pen_) {
        out += sgr(cell.attr);
        pen_ = cell.attr;
      }
      out += cp437_utf8(cell.ch);
      shown_[row][column] = cell;
      column_ = (column + 1 < con::kColumns) ? column + 1 : -1;
    }
  }
  drawn_ = true;
  screen.clear_dirty();
  if (screen.take_bells() > 0) out += '\a';
  move_cursor(screen.cursor_column(), screen.cursor_row(), out);
}

}  // namespace con_detail
