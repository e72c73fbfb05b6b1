// lockout: keeps the lock-out database that vorplund reads.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "commands.h"
#include "report.h"

int main(int argc, char** argv) {
  lockout::CommandLine line;
  if (std::string why = lockout::parse_command_line(argc, argv, line); !why.empty())
    return lockout::trouble(why + " (lockout --help shows the usage)");
  if (line.help) {
    std::fputs(lockout::kUsageText, stdout);
    return lockout::kExitOk;
  }
  if (!line.directory.empty()) {
    // An import list is named as seen from where lockout was started.
    char start[PATH_MAX];
    if (line.command == "import" && !line.operands.empty() && line.operands[0] != "-" &&
        line.operands[0].front() != '/' && ::getcwd(start, sizeof start) != nullptr)
      line.operands[0] = std::string(start) + "/" + line.operands[0];
    if (::chdir(line.directory.c_str()) != 0)
      return lockout::trouble(line.directory + ": " + std::strerror(errno));
  }
  const int code = lockout::run_command(line);
  if (std::fflush(stdout) != 0)
    return lockout::trouble(std::string("standard output: ") + std::strerror(errno));
  return code;
}
