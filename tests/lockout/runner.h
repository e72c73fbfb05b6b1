// Running the built programs for the lock-out tests through the test kit:
// standard input from a string, standard error captured beside the output,
// and the screen rows that vorplund's plain output leaves.
#pragma once

#include <string>
#include <vector>

#include "support.h"

namespace lockout_test {

using vpltest::kNobody;
using vpltest::RunResult;

// The kit's set-up for these runs. With `unprivileged`, a run as root
// becomes the nobody account first.
vpltest::ChildSetup setup(const std::string& input = "", bool unprivileged = false);

inline RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     const std::string& input = "", bool unprivileged = false) {
  return vpltest::run(program, args, cwd, setup(input, unprivileged));
}

// The built lockout in `cwd`.
inline RunResult lockout(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "") {
  return run(vpltest::program_path("lockout"), args, cwd, input);
}

// The rows that plain console output leaves, from row 1: each "\n" starts
// a row, and a "\r" goes back to its first column and writes over it.
std::vector<std::string> plain_rows(const std::string& out);

}  // namespace lockout_test
