// The colour table: even numbers in the left column, odd in the right.
#include "console.h"
#include "install_app.h"

namespace {

constexpr const char* kColourNames[16] = {
    "BLACK         =  0", "BLUE          =  1", "GREEN         =  2", "CYAN          =  3",
    "RED           =  4", "MAGENTA       =  5", "BROWN         =  6", "LIGHT GRAY    =  7",
    "DARK GRAY     =  8", "LIGHT BLUE    =  9", "LIGHT GREEN   = 10", "LIGHT CYAN    = 11",
    "LIGHT RED     = 12", "LIGHT MAGENTA = 13", "YELLOW        = 14", "WHITE         = 15",
};

}  // namespace

void show_colour_table() {
  // Positions below are relative to this window: its column 1, row 1 is screen column 15, row 10.
  con::window(15, 10, con::kColumns, 23);
  for (int row = 1; row <= 8; ++row) {
    con::gotoxy(1, row);
    // Row 3, for example, takes entries 4 and 5, RED and MAGENTA.
    con::cputs(kColourNames[2 * (row - 1)]);
    con::gotoxy(20, row);
    con::cputs(kColourNames[2 * (row - 1) + 1]);
  }
  con::gotoxy(1, 9);
  con::cputs("Press a key to continue. . .");
}

// The table's window is still set on return; ask_colour sets the next one.
void Install::helpscr() {
  show_colour_table();
  wait_key();
  con::clrscr();
}
