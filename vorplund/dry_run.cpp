#include "dry_run.h"

#include <filesystem>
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
  return std::filesystem::path(dosfile::native_path(dos_name)).filename().string();
}

void show_balance(const Vorplund& run) {
  const std::string users = name_on_disk(run_files::kUserFile);
  con::cprintf("\r\n  Balance:      %ld before, %ld after", static_cast<long>(run.facts.balance_before),
               static_cast<long>(run.facts.balance_after));
  if (run.dry_run.record_would_change)
    con::cprintf(" (%s record %ld would be written)", users.c_str(), static_cast<long>(run.user_number));
  else
    con::cprintf(" (%s would not be written)", users.c_str());
}

void show_screen(const Vorplund& run) {
  if (run.options.opt_s <= 0) {
    con::cputs("\r\n  Screen:       not asked for (no /s)");
  } else if (!run.dry_run.screen_due) {
    con::cputs("\r\n  Screen:       none (exempt level, or /z with no credits)");
  } else if (run.dry_run.screen_error != 0) {
    con::cprintf("\r\n  Screen:       %s could not be written: %s", dosfile::shown_path(run.dry_run.screen_path.c_str()).c_str(),
                 dosfile::error_text(run.dry_run.screen_error));
  } else {
    con::cprintf("\r\n  Screen:       would be appended to %s", dosfile::shown_path(run.dry_run.screen_path.c_str()).c_str());
  }
}

// A work file the account owns but may not read (its mode lacks the owner's
// read bit) is opened by the real run after it changes the mode; the dry
// run changes none, so its open fails where the real run's would not.
// Any other failure is the real run's, and so are its messages.
void show_exit_code(const Vorplund& run, int exit_code) {
  if (run.dry_run.work_file_mode_change && exit_code == exit_code::kWorkFileOpen)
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
  con::cputs("\r\nDry run: no file was written, appended to, deleted or locked for writing.");
  if (run.dry_run.work_file_read)
    con::cprintf("\r\n  Work file:    %s names caller #%ld; the real run deletes it",
                 name_on_disk(run_files::kWorkFile).c_str(), static_cast<long>(run.caller_number));
  if (run.caller_named) {
    con::cprintf("\r\n  Caller:       %s", run.caller_name);
    if (run.facts.record_read)
      con::cprintf(", user %ld, security level %d", static_cast<long>(run.user_number), run.security_level);
  }
  if (run.facts.messages_counted)
    con::cprintf("\r\n  Messages:     %ld public, %ld private", static_cast<long>(run.public_count),
                 static_cast<long>(run.private_count));
  if (exit_code == exit_code::kDone) {
    con::cprintf("\r\n  Credits:      %d (public %d, private %d)", static_cast<int>(run.total_credits),
                 static_cast<int>(run.public_credits), static_cast<int>(run.private_credits));
    show_balance(run);
    show_screen(run);
  }
  show_exit_code(run, exit_code);
}
