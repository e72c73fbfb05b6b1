// The Linux command line of the programs, beside their DOS options.
//
// An argument that begins with "--" is ours (and "-h" is "--help"): the
// DOS options begin with "/" and keep their meaning and matching rules.
// Every program knows --help and --version; a program names its further
// ones. An unknown "--" argument is an error, never ignored: a mistyped
// --dry-run must not make a real run.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace own_args {

// The exit code of a Linux command line the program cannot follow (an
// unknown "--" option, a lost standard output), and of vorplund --show
// when its file cannot be read. No DOS exit code of the programs is 2.
constexpr int kExitCommandLine = 2;

struct Option {
  std::string name;  // "--dry-run"
  bool takes_value;  // "--show FILE" or "--show=FILE"
};

struct Parsed {
  bool help = false;
  bool version = false;
  std::map<std::string, std::string> given;  // further options given, with their values
  std::vector<char*> others;                 // every other argument (the DOS options), in order
  std::string error;                         // what is wrong, or empty
  bool has(const std::string& name) const { return given.count(name) != 0; }
};

Parsed parse(int argc, char** argv, const std::vector<Option>& known);

// Answers --help and --version on standard output and reports an error on
// standard error. Returns the exit code when the program is to end here
// (0, or kExitCommandLine after an error), -1 when it is to go on.
int answer(const Parsed& parsed, const char* program, const char* usage);

// Reports a command line the program cannot follow on standard error, with
// the pointer to --help; returns kExitCommandLine.
int refuse(const char* program, const std::string& problem);

// "<program> <version>" on standard output.
void print_version(const char* program);

}  // namespace own_args
