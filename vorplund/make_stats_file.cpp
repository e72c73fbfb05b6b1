// The statistics message: the filled-in screen appended to the caller's
// display file, <display directory><user number>.BBS, which the BBS shows
// on the next call.

#include <cerrno>
#include <cstring>
#include <string>

#include "case_twins.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "refusal_line.h"
#include "lock_wait.h"
#include "record_lock.h"
#include "services.h"
#include "stats_template.h"
#include "vorplund.h"

namespace {

// "\r\nError: <error text>: " and what failed, naming the display file.
void say_failed(int error, const char* before, const char* path, const char* after) {
  con::cprintf("\r\nError: %s: %s%s%s", dosfile::error_text(error), before, dosfile::shown_path(path).c_str(), after);
}

// Appends the screen in one write, its final zero byte included; text mode
// turns each line feed into CR LF. The caller must never see half a screen:
// when the append fails or falls short (a full disk, a file-size limit),
// the file is cut back to its old length.
//
// Two runs for one caller (two nodes, or a run by hand beside the logoff
// event) may append to the same display file at once, and a cut-back to
// the length one run measured would take the other run's screen with it.
// So the measure, the append and any cut-back happen under a write lock on
// the whole file; where the file system takes no locks, the run goes on.
bool append_whole(int fd, const stats::Screen& screen, const char* path) {
  dosfile::RecordLock lock;
  if (lock.lock(fd, 0, 0, record_lock_wait()) == dosfile::RecordLock::Result::kBusy) {
    con::cprintf("\r\nError: %s Is Locked By Another Program!", dosfile::shown_path(path).c_str());
    return false;
  }
  const off_t old_length = dosfile::length(fd);
  if (old_length < 0) {
    say_failed(errno, "Writing ", path, "!");
    return false;
  }
  if (dosfile::write(fd, screen.data(), screen.size()) == static_cast<ssize_t>(screen.size())) return true;
  say_failed(errno, "Writing ", path, "!");
  if (dosfile::truncate(fd, old_length) != 0) say_failed(errno, "Cutting ", path, " Back To Its Old Length!");
  return false;
}

}  // namespace

int16_t Vorplund::Make_Stats_File() {
  if (options.is_exempt(security_level)) return exit_code::kDone;
  if (options.opt_z > 0 && total_credits == 0.0f) return exit_code::kDone;
  con::cputs("\r\nWriting Statistics Message To User...");
  const stats::Screen screen =
      stats::fill({caller_name, dosserv::today(), public_count, options.public_rate, public_credits, private_count,
                   options.private_rate, private_credits, total_credits, options.opt_nobeep > 0});
  const std::string display_dir = options.display_dir + std::to_string(user_number) + ".BBS";
  dry_run.screen_path = display_dir;
  if (says_case_twins(display_dir.c_str())) {
    dry_run.screen_due = options.dry_run;
    dry_run.screen_error = EEXIST;
    return exit_code::kStatsNotWritten;
  }
  if (options.dry_run) {
    dry_run.screen_due = true;
    dry_run.screen_error = dosfile::append_check(display_dir.c_str());
    con::cputs("not written (dry run)");
    return exit_code::kDone;
  }
  int fd = dosfile::open(display_dir.c_str(), dosfile::kReadWrite | dosfile::kCreate | dosfile::kAppend | dosfile::kText,
                         0666);
  if (fd < 0) {
    say_failed(errno, "In Opening ", display_dir.c_str(), "!");
    dosfile::say_refusal();
    return exit_code::kStatsNotWritten;
  }
  handle = static_cast<int16_t>(fd);
  const bool written = append_whole(fd, screen, display_dir.c_str());
  dosfile::close(fd);
  if (!written) return exit_code::kStatsNotWritten;
  con::cputs("Done!");
  return exit_code::kDone;
}
