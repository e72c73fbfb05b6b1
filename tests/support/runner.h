// Running a built program as a child process: its exit code and output, a
// time limit, another account, resource limits, and programs that run side
// by side.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vpltest {

struct RunResult {
  int exit_code = -1;  // the program's exit status; 128 + signal when killed
  std::string out;     // everything written to standard output
  std::string err;     // standard error, when captured
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Path of a built program: $VPL_BIN/name.
std::string program_path(const std::string& name);

// The account an unprivileged run takes when the tests run as root.
constexpr unsigned kNobody = 65534;

// In a child process: becomes the nobody account for good, so that file
// permissions bind it as they bind the account a BBS runs under. False when
// that failed. Calls only async-signal-safe functions.
bool become_nobody();

// How the child is set up before the program starts.
struct ChildSetup {
  EnvList env;                     // on top of the inherited environment
  std::string input;               // standard input (/dev/null when empty)
  bool capture_err = false;        // else standard error is passed through,
                                   // so that sanitizer reports stay visible
  bool closed_output = false;      // standard output a pipe nobody reads
  bool unprivileged = false;       // a run as root becomes the nobody account
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, when not negative
  int timeout_seconds = 300;       // then the program is killed (SIGKILL)
};

// A program started and not yet waited for.
struct Started {
  int pid = -1;
  int out_fd = -1;  // the read ends of its standard output and error (-1:
  int err_fd = -1;  // not captured)
  int timeout_seconds = 0;
};

// Runs `program` (a path) with `args` in the directory `cwd` and waits for
// it; standard output is captured.
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const ChildSetup& setup);
RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const EnvList& env = {});

// The two halves of `run`, for programs that run side by side: `start`
// forks and execs; `finish` collects the output and the exit code;
// `still_running` asks without waiting.
Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const ChildSetup& setup);
RunResult finish(const Started& child);
bool still_running(const Started& child);

}  // namespace vpltest
