/*
 * Draws the title screens through con, sharing one routine for the title lines.
 */
#include "banner.h"

#include "console.h"
#include "installed_colours.h"

void show_title() {
  con::cputs("Vorplund 1.1");
  con::cputs("\r\nMessage Credit Utility For BBS Systems");
  // No line end follows: the usage lines bring their own.
  con::cputs("\r\nCredits Callers For The Messages They Leave");
}

void show_banner() {
  // Window and colours are set first, so clrscr() works with them.
  con::window(1, 1, con::kColumns, con::kRows);
  con::textcolor(installed_text_colour());
  con::textbackground(installed_screen_colour());
  con::clrscr();
  show_title();
}

void show_usage() {
  // The window and colours are left as they are.
  con::clrscr();
  show_title();
  con::cputs("\r\nUsage: VORPLUND [/DC:\\SF\\DISPLAY]");
  con::cputs("\r\n       See Documentation For Further Options");
}
