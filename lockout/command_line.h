// The command line of `lockout`: global options, then a command and its
// operands.
#pragma once

#include <string>
#include <vector>

namespace lockout {

// Exit codes, as grep has them: a question answered yes, answered no, or not
// answered at all.
inline constexpr int kExitOk = 0;        // success; check: listed; verify: sound
inline constexpr int kExitNo = 1;        // check: not listed; verify: a fault found
inline constexpr int kExitTrouble = 2;   // bad command line, bad name, file or I/O failure

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string directory;              // -C DIR; empty means the current directory
  std::string command;
  std::vector<std::string> operands;  // everything after the command, byte for byte
};

// Reads argv. Returns "" or what is wrong with the command line.
std::string parse_command_line(int argc, const char* const* argv, CommandLine& line);

// The --help text.
extern const char kUsageText[];

}  // namespace lockout
