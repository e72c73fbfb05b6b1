// The callers-log step: opens the log, has the caller's block found and
// counted, and shows the scan's progress, the lock-out answer for the name
// and how the scan ended.

#include <cerrno>
#include <cstring>

#include "callers_log.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "progress_line.h"
#include "refusal_line.h"
#include "run_files.h"
#include "vorplund.h"

namespace {

static_assert(sizeof(Vorplund::caller_name) == kCallerNameSize);

// Reports the lock-out answer for the name just taken and returns the
// check's result. Only 0 says the caller is not listed: any other failure
// leaves its error message as the last word, since the caller may be listed.
int16_t lock_out_answer(Vorplund& v) {
  con::cputs("\r\nChecking Lock Out File...");
  const int16_t answer = v.check_lock_out();
  if (answer == exit_code::kLockedOut) {
    con::report("%s Is Locked Out", v.caller_name);
  } else if (answer == exit_code::kDone) {
    con::cprintf("%s Is NOT Locked Out", v.caller_name);
    // The progress line goes on on row 5; the answer stays on row 6.
    con::gotoxy(1, 5);
  }
  return answer;
}

// The scan's counts and name, its progress shown on row 5 and the lock-out
// answer as soon as the name is known (`lock_out`: the check's result).
CallerBlock scan_for_caller(Vorplund& v, int fd, int16_t& lock_out) {
  ProgressLine progress("\rReading Callers Log...Line # %05ld");
  const CountRules rules{v.opt_p, v.opt_m, v.opt_r, v.opt_l, v.excluded_areas, v.excluded_count};
  CallerBlockCalls calls;
  calls.progress = [&](long line_number) { progress.update(line_number); };
  calls.named = [&](const char* name) {
    std::memcpy(v.caller_name, name, kCallerNameSize);
    v.caller_named = true;
    if (v.no_lockout_file != 0) return true;
    progress.settle();
    lock_out = lock_out_answer(v);
    return lock_out == exit_code::kDone;
  };
  const CallerBlock found = scan_caller_block(fd, v.caller_number, rules, calls);
  progress.settle();
  return found;
}

}  // namespace

int16_t Vorplund::Read_Caller_File() {
  int fd = dosfile::open(run_files::kCallersLog, dosfile::kReadOnly);
  if (fd < 0) {
    const int error = errno;
    con::cprintf("\r\nError: %s: In Opening %s!", dosfile::error_text(error),
                 dosfile::shown_path(run_files::kCallersLog).c_str());
    dosfile::say_refusal();
    dosfile::say_dangling_link(run_files::kCallersLog);
    return exit_code::kCallersLogOpen;
  }
  handle = static_cast<int16_t>(fd);
  int16_t lock_out = exit_code::kDone;
  const CallerBlock found = scan_for_caller(*this, fd, lock_out);
  dosfile::close(fd);
  public_count = found.public_count;
  private_count = found.private_count;
  switch (found.end) {
    case CallerBlockEnd::kEndOfLog:
      con::cputs("... Done!");
      facts.messages_counted = true;
      return exit_code::kDone;
    case CallerBlockEnd::kNoBlock:
      // A rotated log or a wrong number: nobody is named, so the run ends
      // with the code for a missing record, which batch files test, and the
      // number that was looked for.
      con::cputs("... Done!");
      con::report("\r\nCaller #%ld not found in CALLERS.LOG", static_cast<long>(caller_number));
      return exit_code::kCallerNotFound;
    case CallerBlockEnd::kSetUpFailed:
      con::cprintf("\r\nError: %s: In Converting %s!", dosfile::error_text(found.error_number),
                   dosfile::shown_path(run_files::kCallersLog).c_str());
      return exit_code::kCallersLogSetUp;
    case CallerBlockEnd::kReadError:
      con::cprintf("\r\nError: %s: Reading %s!", dosfile::error_text(found.error_number),
                   dosfile::shown_path(run_files::kCallersLog).c_str());
      return exit_code::kCallersLogRead;
    case CallerBlockEnd::kRefused:
      return lock_out;
    case CallerBlockEnd::kStopped:
      facts.messages_counted = true;
      return exit_code::kDone;
  }
  return exit_code::kDone;
}
