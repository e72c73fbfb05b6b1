// lockout: keeps the lock-out database that vorplund reads.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "own_arguments.h"
#include "report.h"

namespace {

// Runs the command; running out of memory (a huge list or database) is
// trouble like any other, never an abort.
int run_guarded(const lockout::CommandLine& line) {
  try {
    return lockout::run_command(line);
  } catch (const std::bad_alloc&) {
    return lockout::trouble("out of memory; nothing was changed");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG and is trouble
  // like any failed write: the staged files are removed and the database
  // stays as it was, instead of the run being killed with its files left.
  std::signal(SIGXFSZ, SIG_IGN);
  lockout::CommandLine line;
  if (std::string why = lockout::parse_command_line(argc, argv, line); !why.empty())
    return lockout::trouble(why + " (lockout --help shows the usage)");
  if (line.help) {
    lockout::print(lockout::kUsageText);
    const std::string lost = lockout::output_fault();
    return lost.empty() ? lockout::kExitOk : lockout::trouble(lost);
  }
  if (line.version) {
    own_args::print_version("lockout");
    const std::string lost = lockout::output_fault();
    return lost.empty() ? lockout::kExitOk : lockout::trouble(lost);
  }
  if (!line.directory.empty()) {
    // An import list is named as seen from where lockout was started.
    char start[PATH_MAX];
    std::string* list = line.command == "import" && !line.operands.empty() ? &line.operands.back() : nullptr;
    if (list != nullptr && *list != "-" && !list->empty() && list->front() != '/' &&
        ::getcwd(start, sizeof start) != nullptr)
      *list = std::string(start) + "/" + *list;
    if (::chdir(line.directory.c_str()) != 0)
      return lockout::trouble(line.directory + ": " + std::strerror(errno));
  }
  const int code = run_guarded(line);
  if (std::string lost = lockout::output_fault(); !lost.empty()) return lockout::trouble(lost);
  return code;
}
