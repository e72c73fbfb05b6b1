// The start of a run: argument check, title screen, paths, then the dialogue.
#include <new>

#include "console.h"
#include "install_app.h"

namespace {

void show_usage() {
  con::clrscr();
  con::cprintf("INSTALL 1.0");
  print_notice();
  con::cprintf("\r\nUsage: INSTALL prg d:\\path [/Q]");
}

// Black on red, whole screen; the dialogue starts on row 4.
void show_title() {
  con::window(1, 1, con::kColumns, con::kRows);
  con::textcolor(0);
  con::textbackground(4);
  con::clrscr();
  con::cprintf("INSTALL 1.0");
  print_notice();
}

}  // namespace

int run_installer(int argc, char** argv) {
  if (argc < 3) {
    show_usage();
    return install_exit::kUsage;
  }
  show_title();

  InstallPaths paths;
  if (const int16_t refused = compute_paths(argv[1], argv[2], paths); refused != 0) return refused;

  // The object carries the 40960-byte copy buffer; without it nothing can
  // be copied, so the run ends before anything is touched.
  Install* run = new (std::nothrow) Install(argc, argv, paths);
  if (run == nullptr) {
    con::cprintf("\r\nError: out of memory");
    return install_exit::kOutOfMemory;
  }
  const int16_t result = run->install();
  delete run;
  return result;
}
