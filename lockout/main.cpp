// lockout: keeps the lock-out database that vorplund reads.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "command_line.h"
#include "commands.h"
#include "link_rule.h"
#include "own_arguments.h"
#include "report.h"

namespace {

// Makes the -C directory the current one, reached under the link rule: an
// account that may write where the sysop's path leads must not turn it into
// a link to a directory of its choosing, in which root would then create
// the database files. fchdir refuses what is no directory. "" when done,
// else why not.
std::string enter_directory(const std::string& directory) {
  const int fd = link_rule::open(directory, O_PATH);
  const bool entered = fd >= 0 && ::fchdir(fd) == 0;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  return entered ? "" : lockout::failure_text(directory, error);
}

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
    if (std::string why = enter_directory(line.directory); !why.empty()) return lockout::trouble(why);
  }
  const int code = run_guarded(line);
  if (std::string lost = lockout::output_fault(); !lost.empty()) return lockout::trouble(lost);
  return code;
}
