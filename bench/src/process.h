#pragma once
// Runs one command as a child process and measures it: wall-clock time from
// its start to its end, peak resident size and exit status.
//
// Every command is started through the small static program vpl-bench-exec
// (beside the driver's executable), which takes both figures, so that
// neither the driver's size nor its start-up shows in them.

#include <string>
#include <vector>

namespace bench {

enum class Output {
    Null,     // standard output and error to /dev/null
    Terminal, // both on a fresh 80 × 25 pseudo-terminal, drained by the parent
    Capture,  // both into a pipe; the last part is kept in RunResult::output
};

struct Invocation {
    std::vector<std::string> argv; // argv[0] is searched along PATH
    std::string cwd;               // empty: the parent's
    std::string stdin_path = "/dev/null";
    Output output = Output::Null;
    double timeout_seconds = 300;
};

struct RunResult {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1; // 128 + signal number when killed by a signal
    double seconds = 0;
    long max_rss_kib = 0;
    std::string output; // Capture and Terminal: the last few kilobytes
    std::string error;  // why the command could not be started
};

RunResult run_process(const Invocation& command);

// Whether argv0 names an executable file (directly or along PATH).
bool is_executable(const std::string& argv0);

} // namespace bench
