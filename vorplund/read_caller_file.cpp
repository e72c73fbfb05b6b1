// The callers-log step: opens the log, has the caller's block found and
// counted, and shows the scan's progress, the lock-out answer for the name
// and how the scan ended.

#include "callers_log.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "open_failure.h"
#include "progress_line.h"
#include "run_files.h"
#include "vorplund.h"

namespace {

// Reports the lock-out answer for the name just taken and returns the
// check's result. Only 0 says the caller is not listed: any other failure
// leaves its error message as the last word, since the caller may be listed.
int16_t lock_out_answer(Vorplund& v, const std::string& name) {
  con::cputs("\r\nChecking Lock Out File...");
  const int16_t answer = v.check_lock_out(name);
  if (answer == exit_code::kLockedOut) {
    con::report("%s Is Locked Out", name.c_str());
  } else if (answer == exit_code::kDone) {
    con::cprintf("%s Is NOT Locked Out", name.c_str());
    // The progress line goes on on row 5; the answer stays on row 6.
    con::gotoxy(1, 5);
  }
  return answer;
}

// The scan's counts and name, its progress shown on row 5 and the lock-out
// answer as soon as the name is known (`lock_out`: the check's result).
CallerBlock scan_for_caller(Vorplund& v, int fd, int32_t caller_number, CallersLogResult& result,
                            int16_t& lock_out) {
  ProgressLine progress("\rReading Callers Log...Line # %05ld");
  CallerBlockCalls calls;
  calls.progress = [&](long line_number) { progress.update(line_number); };
  calls.named = [&](const char* name) {
    result.messages.caller_name = name;
    result.named = true;
    if (!v.lock_out_file_at_start) return true;
    progress.settle();
    lock_out = lock_out_answer(v, result.messages.caller_name);
    return lock_out == exit_code::kDone;
  };
  const CallerBlock found = scan_caller_block(fd, caller_number, v.options.count_rules(), calls);
  progress.settle();
  return found;
}

// How the scan ended, on the screen, and the step's exit code for it.
int16_t scan_end(const CallerBlock& found, int32_t caller_number, int16_t lock_out) {
  switch (found.end) {
    case CallerBlockEnd::kEndOfLog:
      con::cputs("... Done!");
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
      return exit_code::kDone;
  }
  return exit_code::kDone;
}

}  // namespace

CallersLogResult Vorplund::Read_Caller_File(int32_t caller_number) {
  CallersLogResult result;
  const int fd = dosfile::open(run_files::kCallersLog, dosfile::kReadOnly);
  if (fd < 0) {
    result.exit_code = open_failed(run_files::kCallersLog, exit_code::kCallersLogOpen);
    return result;
  }
  int16_t lock_out = exit_code::kDone;
  const CallerBlock found = scan_for_caller(*this, fd, caller_number, result, lock_out);
  dosfile::close(fd);
  result.messages.public_count = found.public_count;
  result.messages.private_count = found.private_count;
  result.counted = found.end == CallerBlockEnd::kEndOfLog || found.end == CallerBlockEnd::kStopped;
  result.exit_code = scan_end(found, caller_number, lock_out);
  return result;
}
