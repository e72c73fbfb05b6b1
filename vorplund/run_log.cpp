/*
 * Turns the results of a finished run into one line of tab-separated fields and appends it to the
 * log file. append_run_log collects the time, the directory and the console's messages,
 * run_log_line formats them with the step results in the run's report, and the text then goes out
 * in a single write under a lock. Trouble with the file is told on the console and goes no
 * further, as nothing is returned.
 */
#include "run_log.h"

#include <cerrno>
#include <cstdio>

#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "lock_wait.h"
#include "record_lock.h"
#include "refusal_line.h"
#include "services.h"
#include "vorplund.h"

namespace {

// "2027-01-02T18:40:05+01:00"
std::string iso_local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  // The sign is printed apart from the digits, since an offset of -30 minutes has 0 whole hours
  // and would lose it. An offset of -12600 seconds is -210 minutes and gives "-03:30".
  std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

std::string without_controls(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

std::string known(bool is_known, long value) { return is_known ? std::to_string(value) : "-"; }

std::string current_directory() {
  const std::string directory = dosserv::current_dir();
  return directory.empty() ? "?" : directory;
}

}  // namespace

std::string joined_messages(const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) text += (text.empty() ? "" : " | ") + message;
  return text;
}

std::string run_log_line(const Vorplund& run, int exit_code, const RunLogFields& fields) {
  const WorkFileResult& work_file = run.report.work_file;
  const CallersLogResult& scan = run.report.callers_log;
  const CreditResult& credit = run.report.credit;
  // The order here is the order in the log. After kDone the last field is empty, so the line ends
  // in a tab and still has all its fields.
  const std::string fields_in_order[] = {
      iso_local_time(fields.when),
      without_controls(fields.directory),
      known(work_file.caller_number.has_value(), work_file.caller_number.value_or(0)),
      scan.named ? con::plain_line(scan.messages.caller_name) : "-",
      known(scan.counted, scan.messages.public_count),
      known(scan.counted, scan.messages.private_count),
      std::to_string(static_cast<long>(credit.credits.total)),
      known(credit.record_read, credit.balance_before),
      known(credit.record_read, credit.balance_after),
      std::to_string(exit_code),
      exit_code == exit_code::kDone ? "" : con::plain_line(joined_messages(fields.messages)),
  };
  std::string line;
  // An empty line stands for "no field yet". This holds because the time, which comes first, is
  // never empty, so a later empty field still gets its tab.
  for (const std::string& field : fields_in_order) line += (line.empty() ? "" : "\t") + field;
  return line + "\n";
}

void append_run_log(const std::string& path, const Vorplund& run, int exit_code) {
  // Built before the file is opened, so warnings printed below are not part of the logged
  // messages.
  const std::string line = run_log_line(run, exit_code, {std::time(nullptr), current_directory(), con::messages()});
  const int fd = dosfile::open(path.c_str(), dosfile::kWriteOnly | dosfile::kCreate | dosfile::kAppend, 0644);
  if (fd < 0) {
    // Saved first, as the calls that build the warning may change errno.
    const int error = errno;
    con::cprintf("\r\nWarning: %s: Opening The Run Log %s", dosfile::error_text(error), dosfile::shown_path(path.c_str()).c_str());
    dosfile::say_refusal();
    return;
  }
  {
    // O_APPEND puts the one write at the end; the lock keeps it whole where
    // the file system does not (a network file system), and on one that
    // takes no lock the write goes on without.
    dosfile::RecordLock lock;
    if (lock.lock(fd, 0, 0, record_lock_wait()) == dosfile::RecordLock::Result::kBusy) {
      con::cprintf("\r\nWarning: The Run Log %s Is Locked By Another Program", dosfile::shown_path(path.c_str()).c_str());
    } else if (dosfile::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      const int error = errno;
      con::cprintf("\r\nWarning: %s: Writing The Run Log %s", dosfile::error_text(error), dosfile::shown_path(path.c_str()).c_str());
    }
  }
  // The lock's block has ended by now, so the lock object is gone before its descriptor is closed.
  dosfile::close(fd);
}
