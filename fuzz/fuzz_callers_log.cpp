// A whole run on arbitrary BBS files with arbitrary options: the work file,
// the callers-log scan with its lock-out check, the user-file update and the
// statistics message.
//
// Input: arguments (NUL-separated) @@@@ vorplund.tmp @@@@ callers.log
// @@@@ sfusers.dat @@@@ VPLOKOUT.DAT @@@@ VPLOKOUT.NDX; the last three are
// left out when empty. The run must end with one of the documented exit
// codes and keep the run invariants: the callers log and the lock-out
// database never change, the user file changes at most in bytes 116-119 of
// one record, the work file is gone only when it was read.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "argv.h"
#include "bbs_files.h"
#include "callers_log.h"
#include "console.h"
#include "exit_codes.h"
#include "run_invariants.h"
#include "files.h"
#include "fuzz_input.h"
#include "vorplund.h"

using fuzz_support::require;

namespace {

// The statistics screen goes to the display directory; one that could lead
// out of the scratch directory (absolute, a drive, "..") is replaced by the
// current directory so that a fuzz input never writes elsewhere. Long
// relative ones stay, so that a directory longer than the system takes is
// still tried.
void keep_display_dir_inside(RunOptions& options) {
  const std::string& dir = options.display_dir;
  if (dir.empty()) return;
  if (dir[0] == '\\' || dir[0] == '/' || dir.find(':') != std::string::npos || dir.find("..") != std::string::npos)
    options.display_dir.clear();
}

// The number (from 1) of the record a run credits for `name`: the first
// live one of the name, else the first of the name, deleted as it is; 0
// when no whole record carries the name.
size_t record_to_credit(const std::string& users, const char* name) {
  constexpr size_t kSize = run_invariants::kUserRecordSize;
  const size_t length = std::strlen(name);
  size_t first = 0;
  for (size_t at = 0; length != 0 && at + kSize <= users.size(); at += kSize) {
    if (static_cast<unsigned char>(users[at]) != length || users.compare(at + 1, length, name) != 0) continue;
    if (users[at + vpltest::kDeletedOffset] == '\0') return at / kSize + 1;
    if (first == 0) first = at / kSize + 1;
  }
  return first;
}

// When the run changed the user file, the record it changed is the one that
// carries the caller's name and number, and the one of that name that a
// user deleted and registered again is credited in.
void check_changed_record(const std::string& before, const Vorplund& v) {
  const std::string after = vpltest::read_file("sfusers.dat");
  if (after == before || after.size() != before.size()) return;  // the size is the invariant checker's
  size_t first = 0;
  while (before[first] == after[first]) ++first;
  const size_t record = first / run_invariants::kUserRecordSize;
  require(static_cast<size_t>(v.report.credit.user_number) == record + 1, "changed a record other than the caller's number");
  const std::string bytes = after.substr(record * run_invariants::kUserRecordSize, run_invariants::kUserRecordSize);
  const size_t length = static_cast<unsigned char>(bytes[0]);
  const std::string& name = v.report.callers_log.messages.caller_name;
  require(length == name.size() && bytes.compare(1, length, name) == 0,
          "changed a record that does not carry the caller's name");
  require(record + 1 == record_to_credit(before, name.c_str()),
          "changed a record of the caller's name other than the first live one (or, none live, the first)");
}

// What a run may end with (a failed statistics screen never is the run's
// code, and memory never runs out here).
const std::set<int> kExitCodes = {
    exit_code::kDone,          exit_code::kLockedOut,       exit_code::kWorkFileMissing, exit_code::kWorkFileOpen,
    exit_code::kWorkFileRead,  exit_code::kCallersLogOpen,  exit_code::kCallersLogSetUp, exit_code::kCallersLogRead,
    exit_code::kUserFileOpen,  exit_code::kUserFileRead,    exit_code::kUserFileSeek,    exit_code::kUserFileWrite,
    exit_code::kLockOutOpen,   exit_code::kLockOutLock,     exit_code::kLockOutUnlock,   exit_code::kLockOutClose,
    exit_code::kCallerNotFound, exit_code::kRecordLocked,   exit_code::kWorkFileKept};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parts = fuzz_support::split_input(data, size, 6);
  const fuzz_support::ScratchDir scratch;
  constexpr bool kOptional = true;
  fuzz_support::write_part_files(parts, {{1, "vorplund.tmp"},
                                         {2, "callers.log"},
                                         {3, "sfusers.dat", kOptional},
                                         {4, "VPLOKOUT.DAT", kOptional},
                                         {5, "VPLOKOUT.NDX", kOptional}});
  const auto before = run_invariants::take(".");

  std::vector<std::string> texts = fuzz_support::split_strings(parts[0]);
  texts.insert(texts.begin(), "vorplund");
  vpltest::Argv argv(std::move(texts));

  con::use_memory_console("");
  RunOptions options = parse_options(argv.argc(), argv.dos_argv());
  keep_display_dir_inside(options);
  auto* v = new Vorplund(options);
  const int result = v->Process_Files();
  require(kExitCodes.count(result) == 1, "undocumented exit code " + std::to_string(result));
  require(result != exit_code::kLockedOut || !parts[4].empty(), "locked out without a lock-out database");
  const CallerMessages& counted = v->report.callers_log.messages;
  require(counted.public_count >= 0 && counted.private_count >= 0, "a message count went negative");
  require(counted.caller_name.size() < kCallerNameSize && counted.caller_name.find('\0') == std::string::npos,
          "the caller's name is longer than a name line holds, or holds a NUL");
  if (!parts[3].empty()) check_changed_record(parts[3], *v);
  delete v;

  const std::string breaches = run_invariants::breaches(before, run_invariants::take("."),
                                                       run_invariants::work_file_read_for_exit(result));
  require(breaches.empty(), breaches);
  return 0;
}
