// Draws the screen model on an ANSI/VT100 terminal, sending only the cells
// that changed since the last render.
#pragma once

#include <string>

#include "screen.h"

namespace con_detail {

// The ANSI colour number (0-7) of a PC colour's dark form: the PC counts
// blue as 1 and red as 4, ANSI the other way round.
int ansi_colour(int pc_colour);
// The SGR sequence that selects an attribute's text and background colour,
// bright PC colours (8-15) as SGR 90-97 and 100-107: 0x1E gives "\x1b[93;44m".
std::string sgr(unsigned char attr);

class Renderer {
 public:
  // Without colour (NO_COLOR) no colour is ever selected: the terminal
  // shows every cell in its own default colours.
  void set_colour(bool on) { colour_ = on; }

  // Appends to `out` what brings the terminal from what it last showed to
  // the screen's state (all of it on the first call), bells included, and
  // leaves the terminal cursor at the screen's cursor. Clears the screen's
  // dirty marks.
  void render(Screen& screen, std::string& out);

 private:
  void move_cursor(int column, int row, std::string& out);

  con::Cell shown_[con::kRows][con::kColumns];
  bool drawn_ = false;
  bool colour_ = true;
  int pen_ = -1;  // attribute the terminal draws in, -1 before the first
  // Where the terminal's cursor is; -1 when unknown (after the last column
  // the terminal holds a pending wrap, so the next cell is placed anew).
  int column_ = -1, row_ = -1;
};

}  // namespace con_detail
