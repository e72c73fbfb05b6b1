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

// The screen for the credited caller, as the credit step left the figures.
stats::Screen screen_for(const CreditInputs& inputs, const CreditResult& credit, bool no_beep) {
  const CallerMessages& counted = inputs.messages;
  return stats::fill({counted.caller_name.c_str(), dosserv::today(), counted.public_count, inputs.public_rate,
                      credit.credits.public_credits, counted.private_count, inputs.private_rate,
                      credit.credits.private_credits, credit.credits.total, no_beep});
}

StatsResult not_written(StatsResult& result, int error) {
  result.exit_code = exit_code::kStatsNotWritten;
  result.error = error;
  return result;
}

}  // namespace

StatsResult Vorplund::Make_Stats_File(const CreditInputs& inputs, const CreditResult& credit) {
  StatsResult result;
  if (options.is_exempt(credit.security_level)) return result;
  if (options.opt_z > 0 && credit.credits.total == 0.0f) return result;
  con::cputs("\r\nWriting Statistics Message To User...");
  const stats::Screen screen = screen_for(inputs, credit, options.opt_nobeep > 0);
  result.due = true;
  result.path = options.display_dir + std::to_string(credit.user_number) + ".BBS";
  const char* path = result.path.c_str();
  if (says_case_twins(path)) return not_written(result, EEXIST);
  if (options.dry_run) {
    result.error = dosfile::append_check(path);
    con::cputs("not written (dry run)");
    return result;
  }
  int fd = dosfile::open(path, dosfile::kReadWrite | dosfile::kCreate | dosfile::kAppend | dosfile::kText, 0666);
  if (fd < 0) {
    const int error = errno;
    say_failed(error, "In Opening ", path, "!");
    dosfile::say_refusal();
    return not_written(result, error);
  }
  const bool written = append_whole(fd, screen, path);
  dosfile::close(fd);
  if (!written) return not_written(result, 0);
  con::cputs("Done!");
  return result;
}
