// The closing screen; "/q" leaves out the pause and the texts, never the
// reset of the screen or the return to the starting directory.
#include "console.h"
#include "install_app.h"
#include "services.h"

void Install::quit() {
  if (quiet != 1) {
    con::cprintf("\r\nPress a key to continue. . .");
    wait_key();
  }
  con::window(1, 1, con::kColumns, con::kRows);
  con::textcolor(15);
  con::textbackground(0);
  con::clrscr();
  if (quiet != 1) {
    con::cprintf("Install 1.0");
    print_notice();
    con::cprintf("\r\nThank you for using this program.");
  }
  // Linux has no current drive: the saved directory alone is restored.
  dosserv::change_dir(start_dir);
}
