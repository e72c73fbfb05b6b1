/*
 * Refuses a run when one of its files goes by several names that differ only in letter case,
 * answering with that file's own exit code.
 */
#include "case_twins.h"

#include <string>
#include <vector>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "run_files.h"

bool says_case_twins(const char* dos_path) {
  const std::vector<std::string> names = dosfile::names_like(dos_path);
  // No match or a single one passes, so a missing file is not reported here.
  if (names.size() < 2) return false;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  con::report("\r\nError: One File Under %zu Names That Differ Only In Letter Case: %s", names.size(), list.c_str());
  return true;
}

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
  // The first file with twins ends the loop: one report at most, and table order decides the code.
  for (const auto& file : files) {
    if (file.looked_at && says_case_twins(file.name)) return file.code;
  }
  return exit_code::kDone;
}
