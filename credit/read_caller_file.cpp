// The callers-log scan: finds the caller's block, takes the name from it and
// counts the messages the block records, up to the end of the log.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ascii.h"
#include "console.h"
#include "dosfile.h"
#include "log_line.h"
#include "progress_line.h"
#include "vorplund.h"

namespace {

enum class ScanEnd { kEndOfLog, kReadError, kLockedOut, kStopped };

void add_count(int32_t& count, int32_t amount) {
  count = amount > INT32_MAX - count ? INT32_MAX : count + amount;
}

// "EMPTY" is the name's value until the name line has been read.
bool named(const Vorplund& v) { return std::strcmp(v.caller_name, "EMPTY") != 0; }

// Reports the lock-out answer for the name just taken; true when the
// caller is locked out.
bool locked_out(Vorplund& v) {
  con::cputs("\r\nChecking Lock Out File...");
  if (v.check_lock_out() == 1) {
    con::cprintf("%s Is Locked Out", v.caller_name);
    return true;
  }
  con::cprintf("%s Is NOT Locked Out", v.caller_name);
  // The progress line goes on on row 5; the answer stays on row 6.
  con::gotoxy(1, 5);
  return false;
}

ScanEnd scan_log(Vorplund& v, ProgressLine& progress) {
  char marker[80];
  std::snprintf(marker, sizeof marker, "CALLER #%ld\r\n", static_cast<long>(v.caller_number));
  const std::size_t marker_size = std::strlen(marker);
  const CountRules rules{v.opt_p, v.opt_m, v.opt_r, v.opt_l, v.excluded_areas, v.excluded_count};
  bool in_block = false;
  bool want_name = false;
  bool have_name = named(v);  // changes only where the name is taken
  long line_no = 0;
  for (;;) {
    progress.update(line_no);
    LogReader::Result got = v.log_stream.next();
    if (got == LogReader::Result::kEnd) return ScanEnd::kEndOfLog;
    if (got == LogReader::Result::kError) return ScanEnd::kReadError;
    ++line_no;
    const char* piece = v.log_stream.piece();
    const std::size_t size = v.log_stream.size();
    if (!in_block) {
      // Until the block starts only the whole-line marker test runs.
      in_block = size == marker_size && equal_ignore_case(piece, marker, marker_size);
      want_name = in_block;
      continue;
    }
    // The name line itself is used exactly as read.
    if (have_name) {
      normalise_line(piece, size, v.line);
    } else {
      std::memcpy(v.line, piece, size);
      v.line[size] = '\0';
    }
    if (want_name) {
      take_name(v.line, v.caller_name, sizeof v.caller_name);
      have_name = named(v);
      // Only the line right after the marker names the caller: taking a
      // message line for the name would credit somebody else.
      want_name = false;
      if (v.no_lockout_file == 0) {
        progress.settle();
        if (locked_out(v)) return ScanEnd::kLockedOut;
      }
    }
    if (!have_name) continue;
    LineCount counted = classify_line(v.line, rules);
    if (counted.kind == LineCount::kPublic) add_count(v.public_count, counted.amount);
    if (counted.kind == LineCount::kPrivate) add_count(v.private_count, counted.amount);
    if (counted.kind == LineCount::kEndScan) return ScanEnd::kStopped;
  }
}

}  // namespace

int16_t Vorplund::Read_Caller_File() {
  int fd = dosfile::open("callers.log", dosfile::kReadOnly);
  if (fd < 0) {
    con::cprintf("\r\nError: %s: In Opening CALLERS.LOG!", dosfile::error_text(errno));
    return 204;
  }
  handle = static_cast<int16_t>(fd);
  if (!log_stream.attach(fd)) {
    con::cprintf("\r\nError: %s: In Converting CALLERS.LOG!", dosfile::error_text(errno));
    dosfile::close(fd);
    return 205;
  }
  ProgressLine progress("\rReading Callers Log...Line # %05ld");
  ScanEnd end = scan_log(*this, progress);
  int error = errno;
  progress.settle();
  log_stream.detach();
  dosfile::close(fd);
  switch (end) {
    case ScanEnd::kEndOfLog:
      con::cputs("... Done!");
      return 0;
    case ScanEnd::kReadError:
      con::cprintf("\r\nError: %s: Reading CALLERS.LOG!", dosfile::error_text(error));
      return 206;
    case ScanEnd::kLockedOut:
      return 1;
    case ScanEnd::kStopped:
      return 0;
  }
  return 0;
}
