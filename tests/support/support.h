// Small helpers shared by the end-to-end tests: a temporary directory that
// removes itself, whole-file reads and writes, and running a built program.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vpltest {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Whole-file helpers; the path is a native path. write_file creates or
// truncates; read_file returns an empty string for a missing file (use
// file_exists to tell the two apart).
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void make_dir(const std::string& path);

// How the programs name a file of the directory `dir` (the current one when
// empty) in their messages: its absolute, resolved path.
std::string shown_path(const std::string& name, const std::string& dir = "");

// A string from explicit byte values, for binary fixtures.
std::string bytes(std::initializer_list<int> values);

struct RunResult {
  int exit_code = -1;  // the program's exit status; 128 + signal when killed
  std::string out;     // everything written to standard output
};

using EnvList = std::vector<std::pair<std::string, std::string>>;

// Path of a built program: $VPL_BIN/name.
std::string program_path(const std::string& name);

// Runs `program` (a path) with `args` in the directory `cwd`, standard input
// from /dev/null and standard output captured; standard error is passed
// through so sanitizer reports stay visible. `env` entries are set in the
// child's environment on top of the inherited one.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const EnvList& env = {});

// The account an unprivileged run takes when the tests run as root.
constexpr unsigned kNobody = 65534;

// How the child of `start` is set up before the program starts.
struct ChildSetup {
  EnvList env;                     // on top of the inherited environment
  bool unprivileged = false;       // a run as root becomes the nobody account
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, when not negative
};

// A program started and not yet waited for.
struct Started {
  int pid = -1;
  int out_fd = -1;  // the read end of its standard output
};

// The two halves of `run`, for programs that run side by side: `start`
// forks and execs as `run` does; `finish` collects the output and the exit
// code; `still_running` asks without waiting.
Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const ChildSetup& setup);
RunResult finish(const Started& child);
bool still_running(const Started& child);

}  // namespace vpltest
