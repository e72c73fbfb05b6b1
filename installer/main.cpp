#include <csignal>

#include "console.h"
#include "install_app.h"
#include "own_arguments.h"

namespace {

const char kHelp[] =
    "Usage: vorplund-install PROGRAM DIR [/q]\n"
    "       vorplund-install --help | --version\n"
    "\n"
    "Copies PROGRAM (vorplund; looked for here, then along PATH, in any letter\n"
    "case) into DIR, asks for the screen colour (0-7) and the text colour\n"
    "(0-15) and records them in the copy, then offers to print the manual.\n"
    "A DIR that is not an existing directory is refused. /q ends without the\n"
    "closing pause. Its screens call it INSTALL 1.0.\n"
    "\n"
    "Exit codes: 0 installed, 99 too few arguments, 2 a bad \"--\" option,\n"
    "201-206 and 217 a failure (see vorplund-install(1)).\n"
    "Environment: PATH (where PROGRAM is looked for), NO_COLOR, TERM=dumb.\n";

}  // namespace

int main(int argc, char** argv) {
  const own_args::Parsed own = own_args::parse(argc, argv, {});
  if (const int code = own_args::answer(own, "vorplund-install", kHelp); code >= 0) return code;
  // Under a file-size limit a write past it would kill the run and leave the
  // half-built copy behind; ignored, it fails with EFBIG, the copy reports it
  // (204) and the unfinished file is removed.
  std::signal(SIGXFSZ, SIG_IGN);
  // Errors also reach standard error when the screen goes elsewhere; a
  // failure's last line is its word even where it begins with a path.
  con::mirror_messages("vorplund-install");
  const int code = run_installer(argc, argv);
  if (code != install_exit::kInstalled && code != install_exit::kUsage) con::report_unmarked_last_line();
  return code;
}
