/*
 * Runs parse_command_line over a table of command lines that covers where option reading stops,
 * both spellings of -C, and each fault text.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace lockout {
namespace {

TEST(CommandLine, OptionsComeBeforeTheCommandAndOperandsAreTakenAsTheyAre) {
  const struct {
    std::vector<const char*> args;
    const char* fault;
    const char* directory;
    const char* command;
    std::vector<std::string> operands;
    bool help;
  } cases[] = {
      {{"add", "JOHN SMITH"}, "", "", "add", {"JOHN SMITH"}, false},
      {{"-C", "/bbs", "list"}, "", "/bbs", "list", {}, false},
      {{"-C/bbs", "check", "X"}, "", "/bbs", "check", {"X"}, false},
      {{"add", "-C", "--help"}, "", "", "add", {"-C", "--help"}, false},
      {{"--", "-odd"}, "", "", "-odd", {}, false},
      {{"--help"}, "", "", "", {}, true},
      {{"-h", "bogus"}, "", "", "", {}, true},
      {{}, "no command given", "", "", {}, false},
      {{"-C"}, "-C needs a directory", "", "", {}, false},
      {{"-x", "list"}, "unknown option -x", "", "", {}, false},
  };
  for (const auto& c : cases) {
    // The rows leave out the program name, which the parser skips, so it is put in front here; the
    // empty row becomes argc 1.
    std::vector<const char*> argv{"lockout"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandLine line;
    EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), line), c.fault);
    // The parser may have filled some fields before it met the fault, so a faulty row is held to
    // its message alone.
    if (*c.fault) continue;
    EXPECT_EQ(line.directory, c.directory);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.operands, c.operands);
    EXPECT_EQ(line.help, c.help);
  }
}

}  // namespace
}  // namespace lockout
