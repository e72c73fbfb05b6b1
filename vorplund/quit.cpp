#include "banner.h"
#include "console.h"
#include "vorplund.h"

// The closing screen of a completed run: white on black, with the title
// and a thank-you unless "/q" asked for a quiet end.
void Vorplund::quit() {
  if (options.opt_q == 0) {
    con::cputs("\r\nPress a key to continue. . .");
    con::getch();
  }
  con::window(1, 1, con::kColumns, con::kRows);
  con::textcolor(15);
  con::textbackground(0);
  con::clrscr();
  if (options.opt_q != 0) return;
  show_title();
  con::cputs("\r\nThank you for using this program.");
}
