/*
 * Maps a command's name to its handler through one table and checks the operand count before the
 * call, so handlers can index the operands they require.
 */
#include "commands.h"

#include <string_view>

#include "database_files.h"
#include "report.h"

namespace lockout {
namespace {

struct CommandEntry {
  std::string_view name;
  int (*run)(const Operands&);
  // Both bounds are inclusive. They count words only: create with a single operand passes here,
  // though its usage shows none or two.
  std::size_t least, most;  // operands
  std::string_view usage;
};

// The largest size_t, so no count exceeds it and the upper bound never refuses.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

constexpr CommandEntry kCommands[] = {
    {"create", command_create, 0, 2, "create [--order N]"},
    {"add", command_add, 1, kAny, "add NAME..."},
    {"remove", command_remove, 1, kAny, "remove NAME..."},
    {"import", command_import, 1, 2, "import [--keep-blanks] FILE"},
    {"list", command_list, 0, 0, "list"},
    {"check", command_check, 1, 1, "check NAME"},
    {"verify", command_verify, 0, 0, "verify"},
    {"recover", command_recover, 0, 0, "recover"},
    {"repair", command_repair, 0, 0, "repair"},
};

}  // namespace

std::string no_database_text() {
  return std::string("no lock-out database here (") + kDataFileName +
         " is missing); lockout create makes one";
}

int run_command(const CommandLine& line) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.name != line.command) continue;
    const std::size_t count = line.operands.size();
    // command_check reads operands[0] untested and relies on this refusal.
    if (count < entry.least || count > entry.most) {
      std::string usage("usage: lockout ");
      usage += entry.usage;
      return trouble(usage);
    }
    return entry.run(line.operands);
  }
  return trouble("unknown command " + line.command + " (lockout --help lists them)");
}

}  // namespace lockout
