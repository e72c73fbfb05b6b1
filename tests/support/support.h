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

}  // namespace vpltest
