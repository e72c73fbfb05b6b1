/*
 * Turns argv into a CommandLine and holds the help text. Options are read from the left up to the
 * first argument that is not one; that argument becomes the command and the rest its operands,
 * unexamined. A fault comes back as text for the caller to report, and an empty string means none.
 * Help and version end the reading at once with the command still empty, so a caller has to test
 * those flags before it uses the command.
 */
#include "command_line.h"

#include <string_view>

namespace lockout {

const char kUsageText[] =
    "Usage: lockout [-C DIR] COMMAND [ARGUMENT...]\n"
    "\n"
    "Keeps the lock-out database of vorplund, VPLOKOUT.DAT and VPLOKOUT.NDX in the\n"
    "current directory. A caller whose name is listed gets no credits.\n"
    "\n"
    "Commands:\n"
    "  create [--order N]  make an empty database (N children per index node,\n"
    "                      3 to 1681, default 105)\n"
    "  add NAME...         list the names\n"
    "  remove NAME...      take the names off the list\n"
    "  import [--keep-blanks] FILE\n"
    "                      list every name in FILE, one a line (- standard input)\n"
    "  list                print the listed names, one a line, in key order\n"
    "  check NAME          exit 0 when NAME is listed, 1 when it is not\n"
    "  verify              check both files' whole structure, report the first fault\n"
    "  recover             finish or discard an update that a crash interrupted\n"
    "  repair              rebuild a damaged database from every name still readable,\n"
    "                      keeping the old files as VPLOKOUT.DAT.bak and .NDX.bak\n"
    "\n"
    "Options:\n"
    "  -C DIR              work on the database in DIR\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n"
    "\n"
    "Names are kept byte for byte, letter case included, as vorplund compares them;\n"
    "a name is 1 to 31 bytes without a zero byte or line feed. Every argument after\n"
    "the command is taken as it is. In an import file lines end in LF or CR LF,\n"
    "empty lines are skipped and a UTF-8 byte-order mark is dropped; a name that\n"
    "begins or ends with a blank or tab or holds a control byte refuses the list\n"
    "unless --keep-blanks is given. FILE is named as seen from where lockout is\n"
    "started.\n"
    "\n"
    "Exit status: 0 success (check: listed, verify: sound), 1 check: not listed or\n"
    "verify: fault found, 2 trouble (bad command line or name, unreadable files).\n";

std::string parse_command_line(int argc, const char* const* argv, CommandLine& line) {
  line = {};
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Lets a command begin with a dash: in "-- -odd" the index steps past "--" and "-odd" is the
    // command. With nothing after it the index equals argc, which gives "no command given".
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      return "";
    }
    if (arg == "--version") {
      line.version = true;
      return "";
    }
    // Tested before the prefix form below, which would take a bare "-C" as an empty directory. The
    // next argument is taken whatever it is, so "-C list" makes list the directory and leaves no
    // command.
    if (arg == "-C") {
      if (++i == argc) return "-C needs a directory";
      line.directory = argv[i];
      continue;
    }
    if (arg.starts_with("-C")) {
      line.directory = arg.substr(2);
      continue;
    }
    if (arg.starts_with("-")) return "unknown option " + std::string(arg);
    break;
  }
  if (i == argc) return "no command given";
  line.command = argv[i];
  line.operands.assign(argv + i + 1, argv + argc);
  return "";
}

}  // namespace lockout
