// What a run of vorplund may change in a BBS directory, checked after the run.
//
// The promise to the sysop: whatever the files hold, a run changes at most
// bytes 116-119 (the credit balance) of one record of the user file, deletes
// the work file only when it was read, appends statistics screens to *.BBS
// display files, and leaves every other file - the callers log and the
// lock-out database among them - byte for byte as it was.
//
// Usage: take a snapshot of the directory tree before the run, another after
// it, and ask for the breaches between the two. Only regular files and
// symbolic links are recorded (a link by its target, never by reading through
// it, so a display file linked to a device is safe to snapshot).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "bbs_files.h"

namespace run_invariants {

using vpltest::kBalanceOffset;
using vpltest::kUserRecordSize;

struct Snapshot {
  // Path relative to the snapshot's root (generic form) -> content; a
  // symbolic link is recorded as "->" followed by its target.
  std::map<std::string, std::string> files;
};

Snapshot take(const std::filesystem::path& root);

// True when the run got past reading the work file, judged by the exit code:
// the usage screen (99) touches no file, and 201-203 are the work-file
// failures.
bool work_file_read_for_exit(int code);

// Every breach of the promise between the two snapshots, one per line;
// empty when the run kept it. `work_file_read` says whether the run read the
// work file successfully, the only case in which it may be gone afterwards.
std::string breaches(const Snapshot& before, const Snapshot& after, bool work_file_read);

// The user-file part alone: empty when `after` differs from `before` at most
// in bytes 116-119 of one 315-byte record and has the same length.
std::string user_file_breach(const std::string& before, const std::string& after);

}  // namespace run_invariants
