/*
 * Sorts the command line into flags, named options with their values, and a remainder that keeps
 * the caller's argv pointers, then turns that record into an exit code. parse prints nothing and
 * stops at the first error. answer reads the record afterwards, with an error going ahead of help
 * and help ahead of version.
 */
#include "own_arguments.h"

#include <cstdio>

#include "vpl_version.h"

namespace own_args {

namespace {

const Option* find(const std::vector<Option>& known, const std::string& name) {
  for (const Option& option : known)
    if (option.name == name) return &option;
  return nullptr;
}

}  // namespace

Parsed parse(int argc, char** argv, const std::vector<Option>& known) {
  Parsed parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      parsed.help = true;
      continue;
    }
    if (arg == "--version") {
      parsed.version = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) {  // a DOS option or an operand
      parsed.others.push_back(argv[i]);
      continue;
    }
    // Without an '=' the position is npos and the name is the whole argument; "--show=a=b" splits
    // at the first one into "--show" and "a=b".
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = find(known, name);
    if (option == nullptr || (!option->takes_value && equals != std::string::npos)) {
      parsed.error = "unknown option '" + arg + "'";
    } else if (!option->takes_value) {
      parsed.given[name] = "";
    } else if (equals != std::string::npos) {
      parsed.given[name] = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is the value whatever it looks like: "--show --help" stores "--help" and
      // leaves the help flag unset.
      parsed.given[name] = argv[++i];
    } else {
      parsed.error = name + " needs a value";
    }
    if (!parsed.error.empty()) return parsed;
  }
  return parsed;
}

int answer(const Parsed& parsed, const char* program, const char* usage) {
  if (!parsed.error.empty()) return refuse(program, parsed.error);
  if (parsed.help) {
    std::fputs(usage, stdout);
    // Buffered text may fail only when it is written out, so the flush decides the exit code.
    return std::fflush(stdout) == 0 ? 0 : kExitCommandLine;
  }
  if (parsed.version) {
    print_version(program);
    return std::fflush(stdout) == 0 ? 0 : kExitCommandLine;
  }
  return -1;
}

int refuse(const char* program, const std::string& problem) {
  std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", program, problem.c_str(), program);
  return kExitCommandLine;
}

void print_version(const char* program) { std::printf("%s %s\n", program, VPL_VERSION); }

}  // namespace own_args
