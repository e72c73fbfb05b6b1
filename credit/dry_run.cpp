/*
 * Prints the closing report of a dry run from the totals in the run and the notes its steps left
 * in run.dry_run. The caller, messages, credits and exit code are shown whatever the outcome,
 * while balance and screen depend on how the run ended. Nothing here changes the run. Each item
 * starts with its own line break, so one left out leaves no gap.
 */
#include "dry_run.h"

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "user_record.h"
#include "vorplund.h"

namespace {

void show_balance(const Vorplund& run) {
  const int before = user_record::get_u16(run.user_record + user_record::kCredits);
  // Without a due write the balance stays what the record holds, so user_credits is not consulted.
  const int after = run.dry_run.record_would_change ? run.user_credits : before;
  con::cprintf("\r\n  Balance:      %d before, %d after", before, after);
  if (run.dry_run.record_would_change)
    con::cprintf(" (SFUSERS.DAT record %ld would be written)", static_cast<long>(run.user_number));
  else
    con::cputs(" (SFUSERS.DAT would not be written)");
}

void show_screen(const Vorplund& run) {
  // The order of these tests matters: screen_due is also false by default, so a missing /s must be
  // ruled out first, and screen_error tells something only once a screen is due.
  if (run.opt_s <= 0) {
    con::cputs("\r\n  Screen:       not asked for (no /s)");
  } else if (!run.dry_run.screen_due) {
    con::cputs("\r\n  Screen:       none (exempt level, or /z with no credits)");
  } else if (run.dry_run.screen_error != 0) {
    con::cprintf("\r\n  Screen:       %s could not be written: %s", dosfile::shown_path(run.display_dir).c_str(),
                 dosfile::error_text(run.dry_run.screen_error));
  } else {
    con::cprintf("\r\n  Screen:       would be appended to %s", dosfile::shown_path(run.display_dir).c_str());
  }
}

// A work file the account owns but may not read (its mode lacks the owner's
// read bit) is opened by the real run after it changes the mode; the dry
// run changes none, so its open fails where the real run's would not.
void show_exit_code(const Vorplund& run, int exit_code) {
  // Both conditions are needed: a noted mode change followed by any other exit code did not stop
  // the run at the open.
  if (run.dry_run.work_file_mode_change && exit_code == exit_code::kWorkFileOpen)
    con::cprintf("\r\n  Exit code:    %d here; the real run first makes the work file readable\r\n",
                 exit_code::kWorkFileOpen);
  else
    con::cprintf("\r\n  Exit code:    %d, as the real run's\r\n", exit_code);
}

}  // namespace

void show_dry_run_summary(const Vorplund& run, int exit_code) {
  con::cputs("\r\nDry run: no file was written, appended to, deleted or locked for writing.");
  if (run.dry_run.work_file_read)
    con::cprintf("\r\n  Work file:    vorplund.tmp names caller #%ld; the real run deletes it",
                 static_cast<long>(run.caller_number));
  con::cprintf("\r\n  Caller:       %s", run.caller_name);
  if (run.user_number > 0 && exit_code != exit_code::kCallerNotFound)
    con::cprintf(", user %ld, security level %d", static_cast<long>(run.user_number), run.security_level);
  con::cprintf("\r\n  Messages:     %ld public, %ld private", static_cast<long>(run.public_count),
               static_cast<long>(run.private_count));
  con::cprintf("\r\n  Credits:      %d (public %d, private %d)", static_cast<int>(run.total_credits),
               static_cast<int>(run.public_credits), static_cast<int>(run.private_credits));
  // After a failure the notes may still hold their defaults, which would read here as decisions:
  // screen_due false would print as an exempt level.
  if (run.user_number > 0 && exit_code == exit_code::kDone) show_balance(run);
  if (exit_code == exit_code::kDone) show_screen(run);
  show_exit_code(run, exit_code);
}
