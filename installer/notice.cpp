// The notice shown under the title on every screen of the installer.
#include "console.h"
#include "install_app.h"

void print_notice() {
  con::cprintf("\r\nInstalls the Vorplund message credit program for your BBS.");
  con::cprintf("\r\nFree for every sysop to use and pass on, without warranty.");
}
