#include "dry_run.h"

#include <string>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "run_files.h"
#include "run_log.h"
#include "user_record.h"
#include "vorplund.h"

namespace {

// A file of the run by the name it has on disk ("VORPLUND.TMP" where the
// host wrote that), as the real run will find it.
std::string name_on_disk(const char* dos_name) {
  const std::string native = dosfile::native_path(dos_name);
  return native.substr(native.find_last_of('/') + 1);
}

void show_balance(const CreditResult& credit) {
  const std::string users = name_on_disk(run_files::kUserFile);
  con::cprintf("\r\n  Balance:      %ld before, %ld after", static_cast<long>(credit.balance_before),
               static_cast<long>(credit.balance_after));
  if (credit.balance_written)
    con::cprintf(" (%s record %ld would be written)", users.c_str(), static_cast<long>(credit.user_number));
  else
    con::cprintf(" (%s would not be written)", users.c_str());
}

void show_screen(bool asked_for, const StatsResult& stats) {
  if (!asked_for) {
    con::cputs("\r\n  Screen:       not asked for (no /s)");
  } else if (!stats.due) {
    con::cputs("\r\n  Screen:       none (exempt level, or /z with no credits)");
  } else if (stats.error != 0) {
    con::cprintf("\r\n  Screen:       %s could not be written: %s", dosfile::shown_path(stats.path.c_str()).c_str(),
                 dosfile::error_text(stats.error));
  } else {
    con::cprintf("\r\n  Screen:       would be appended to %s", dosfile::shown_path(stats.path.c_str()).c_str());
  }
}

// A work file the account owns but may not read (its mode lacks the owner's
// read bit) is opened by the real run after it changes the mode; the dry
// run changes none, so its open fails where the real run's would not.
// Any other failure is the real run's, and so are its messages.
void show_exit_code(const WorkFileResult& work_file, int exit_code) {
  if (work_file.mode_change_needed && exit_code == exit_code::kWorkFileOpen)
    con::cprintf("\r\n  Exit code:    %d here; the real run first makes the work file readable\r\n",
                 exit_code::kWorkFileOpen);
  else if (exit_code == exit_code::kDone)
    con::cputs("\r\n  Exit code:    0, as the real run's\r\n");
  else
    con::cprintf("\r\n  Exit code:    %d, as the real run's: it would end there, crediting nothing (%s)\r\n",
                 exit_code, joined_messages(con::messages()).c_str());
}

}  // namespace

// Only what the run got to is shown: no caller before the callers log named
// one, no counts before the scan ended, no credits unless the run would
// complete.
void show_dry_run_summary(const Vorplund& run, int exit_code) {
  const RunReport& report = run.report;
  con::cputs("\r\nDry run: no file was written, appended to, deleted or locked for writing.");
  if (report.work_file.caller_number && report.work_file.exit_code == exit_code::kDone)
    con::cprintf("\r\n  Work file:    %s names caller #%ld; the real run deletes it",
                 name_on_disk(run_files::kWorkFile).c_str(), static_cast<long>(*report.work_file.caller_number));
  const CallersLogResult& scan = report.callers_log;
  if (scan.named) {
    con::cprintf("\r\n  Caller:       %s", scan.messages.caller_name.c_str());
    if (report.credit.record_read)
      con::cprintf(", user %ld, security level %d", static_cast<long>(report.credit.user_number),
                   report.credit.security_level);
  }
  if (scan.counted)
    con::cprintf("\r\n  Messages:     %ld public, %ld private", static_cast<long>(scan.messages.public_count),
                 static_cast<long>(scan.messages.private_count));
  if (exit_code == exit_code::kDone) {
    const Credits& credits = report.credit.credits;
    con::cprintf("\r\n  Credits:      %d (public %d, private %d)", static_cast<int>(credits.total),
                 static_cast<int>(credits.public_credits), static_cast<int>(credits.private_credits));
    show_balance(report.credit);
    show_screen(run.options.opt_s > 0, report.stats);
  }
  show_exit_code(report.work_file, exit_code);
}
