// Running the built programs for the lock-out tests: standard input from a
// string, standard output and standard error captured apart, and the screen
// rows that vorplund's plain output leaves.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "support.h"

namespace lockout_test {

// The account an unprivileged run takes when the tests run as root.
constexpr unsigned kNobody = 65534;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` in `cwd`, `input` as its standard input. With
// `unprivileged`, a run as root becomes the nobody account first, so that
// file permissions bind it as they bind the account a BBS runs under.
Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
        const std::string& input = "", bool unprivileged = false);

// A run started with `start` and not yet waited for.
struct Started {
  pid_t pid = -1;
  std::unique_ptr<vpltest::TempDir> io;  // its standard input and outputs
};

// `run` in two halves: `start` returns once the program runs, `finish`
// waits for it to end.
Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const std::string& input = "", bool unprivileged = false);
Outcome finish(Started& started);

// True while a started run has not ended.
bool still_running(const Started& started);

// The built lockout in `cwd`.
Outcome lockout(const std::string& cwd, const std::vector<std::string>& args, const std::string& input = "");

// The rows that plain console output leaves, from row 1: each "\n" starts
// a row, and a "\r" goes back to its first column and writes over it.
std::vector<std::string> plain_rows(const std::string& out);

}  // namespace lockout_test
