/*
 * Refuses to choose between files whose names differ only in letter case. Both entry points get
 * the matching names from dosfile and pass them to one helper, which reports two or more; the
 * check over the run's files turns the first such report into that file's exit code.
 */
#include "case_twins.h"

#include <string>
#include <vector>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "run_files.h"

namespace {

// Says which names, when there are two or more; true then.
bool say_if_twins(const std::vector<std::string>& names) {
  // A missing file gives no names and passes here, just as a single match does.
  if (names.size() < 2) return false;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  con::report("\r\nError: One File Under %zu Names That Differ Only In Letter Case: %s", names.size(), list.c_str());
  return true;
}

}  // namespace

bool says_case_twins(const char* dos_path) { return say_if_twins(dosfile::names_like(dos_path)); }

int16_t refuse_case_twins(bool lockout_database) {
  const struct {
    const char* name;
    int16_t code;
    bool looked_at;
  } files[] = {
      {run_files::kWorkFile, exit_code::kWorkFileMissing, true},
      {run_files::kCallersLog, exit_code::kCallersLogOpen, true},
      {run_files::kUserFile, exit_code::kUserFileOpen, true},
      {run_files::kLockOutData, exit_code::kLockOutOpen, lockout_database},
      {run_files::kLockOutIndex, exit_code::kLockOutOpen, lockout_database},
  };
  // The files share a directory: one listing answers for all of them.
  std::vector<const char*> paths;
  // Filled in step with paths, so names[i] belongs to codes[i] even when the lock-out files are
  // skipped.
  std::vector<int16_t> codes;
  for (const auto& file : files) {
    if (!file.looked_at) continue;
    paths.push_back(file.name);
    codes.push_back(file.code);
  }
  const std::vector<std::vector<std::string>> names = dosfile::names_like(paths);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Table order decides the code when several files have twins.
    if (say_if_twins(names[i])) return codes[i];
  }
  return exit_code::kDone;
}
