// A scratch BBS directory in which the end-to-end tests run vorplund.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bbs_files.h"
#include "support.h"

namespace vpltest {

class BbsDir {
 public:
  void write(const std::string& name, const std::string& content) const { write_file(dir_.file(name), content); }
  std::string read(const std::string& name) const { return read_file(dir_.file(name)); }
  bool exists(const std::string& name) const { return file_exists(dir_.file(name)); }
  std::string path(const std::string& name) const { return dir_.file(name); }
  // How vorplund, run here, names the file in its messages.
  std::string shown(const std::string& name) const { return shown_path(name, dir_.path()); }
  const std::string& root() const { return dir_.path(); }
  void mkdir(const std::string& name) const { make_dir(dir_.file(name)); }
  // Puts a symbolic link to `target` in place of the file `name`.
  void replace_with_link(const std::string& name, const std::string& target) const {
    std::filesystem::remove(dir_.file(name));
    std::filesystem::create_symlink(target, dir_.file(name));
  }

  RunResult run(const std::vector<std::string>& args, const EnvList& env = {}) const {
    return vpltest::run(program_path("vorplund"), args, dir_.path(), env);
  }

  // The usual files: the work file for caller 12, a callers log in which
  // caller 12 (JOHN SMITH) left `block_lines` (each ending in CR LF), and
  // a user file with JOHN SMITH as record 2 between two others.
  void caller_12(const std::string& block_lines) {
    users = user_record("JANE DOE", 10, 5, 1) + user_record("JOHN SMITH", 20, 300, 2) +
            user_record("JOHN SMITHS", 20, 7, 3);
    write_run_files(root(), 12, caller_12_log(block_lines), users);
  }

  // A display directory DISPLAY with JOHN SMITH's display file (user
  // number 2) holding `content` before the run.
  void display_file(const std::string& content) const {
    mkdir("DISPLAY");
    write("DISPLAY/2.BBS", content);
  }

  std::string users;  // the user file as caller_12 wrote it

 private:
  TempDir dir_;
};

// Empty when the two byte strings are equal, else where they first differ
// (binary files make gtest's own report unreadable).
inline std::string difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at);
}

// True when `text` holds `part`.
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace vpltest
