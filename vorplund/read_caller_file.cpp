// The callers-log scan: finds the caller's block, takes the name from it and
// counts the messages the block records. The block ends at the next marker
// line of any caller (on a BBS of several nodes, another caller's block
// follows) or at the end of the log.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ascii.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "refusal_line.h"
#include "log_line.h"
#include "marker_search.h"
#include "parallel_scan.h"
#include "progress_line.h"
#include "run_files.h"
#include "scan_loops.h"
#include "vorplund.h"

namespace {

// kEndOfLog: the log, or the caller's block, was read to its end.
// kNoBlock: the log ended without the caller's marker or name line.
// kNoLockOutAnswer: the lock-out database exists but could not answer; the
// caller gets nothing and the run ends with the check's result.
enum class ScanEnd { kEndOfLog, kNoBlock, kReadError, kLockedOut, kNoLockOutAnswer, kStopped };

// Counts stop at the largest 32-bit value.
void add_count(int32_t& count, int64_t amount) {
  count = amount > INT32_MAX - count ? INT32_MAX : static_cast<int32_t>(count + amount);
}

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

ScanEnd end_of(LogReader::Result got) {
  return got == LogReader::Result::kError ? ScanEnd::kReadError : ScanEnd::kEndOfLog;
}

// Adds what one line of the caller's block counts; false when the line ends
// the scan.
bool add_line(Vorplund& v, LineCount counted) {
  if (counted.kind == LineCount::kPublic) add_count(v.public_count, counted.amount);
  if (counted.kind == LineCount::kPrivate) add_count(v.private_count, counted.amount);
  return counted.kind != LineCount::kEndScan;
}

// Until the block starts only the whole-line marker test runs, over a
// buffer at a time. True once the marker line has been read.
bool find_marker(Vorplund& v, ProgressLine& progress, long& line_no, const MarkerSearch& search, ScanEnd& end) {
  const SearchResult found = search_marker(v.log_stream, search, [&](std::size_t pieces) {
    progress.update(line_no + static_cast<long>(pieces));
    return true;
  });
  line_no += static_cast<long>(found.pieces);
  if (found.found) return true;
  end = end_of(found.end);
  errno = found.error_number;
  return false;
}

// The line right after the marker names the caller; it is used exactly as
// read. Only that line names the caller: taking a message line for the name
// would credit somebody else; a marker line there ends the block before it
// names anybody. False when the scan ends here.
bool use_name_line(Vorplund& v, ProgressLine& progress, long& line_no, const CountRules& rules, const char* piece,
                   std::size_t size, ScanEnd& end, int16_t& lock_out) {
  if (is_marker_line(piece, size)) {
    end = ScanEnd::kEndOfLog;
    return false;
  }
  ++line_no;
  std::memcpy(v.line, piece, size);
  v.line[size] = '\0';
  take_name(v.line, v.caller_name, sizeof v.caller_name);
  v.caller_named = true;
  if (v.no_lockout_file == 0) {
    progress.settle();
    lock_out = lock_out_answer(v);
    if (lock_out != exit_code::kDone) {
      end = lock_out == exit_code::kLockedOut ? ScanEnd::kLockedOut : ScanEnd::kNoLockOutAnswer;
      return false;
    }
  }
  if (!add_line(v, classify_line(v.line, rules))) {
    end = ScanEnd::kStopped;
    return false;
  }
  return true;
}

bool take_caller_name(Vorplund& v, ProgressLine& progress, long& line_no, const CountRules& rules, ScanEnd& end,
                      int16_t& lock_out) {
  progress.update(line_no);
  LogReader::Result got = v.log_stream.next();
  if (got != LogReader::Result::kPiece) {
    end = end_of(got);
    return false;
  }
  return use_name_line(v, progress, line_no, rules, v.log_stream.piece(), v.log_stream.size(), end, lock_out);
}

// Adds the tally of the block's lines after the name line. The line that
// ends the scan ("/r") is not shown as read, nor the marker line that ends
// the block.
ScanEnd add_tally(Vorplund& v, ProgressLine& progress, long& line_no, const TallyResult& counted) {
  line_no += static_cast<long>(counted.tally.pieces);
  add_count(v.public_count, counted.tally.public_count);
  add_count(v.private_count, counted.tally.private_count);
  progress.update(counted.tally.stopped ? line_no - 1 : line_no);
  if (counted.tally.stopped) return ScanEnd::kStopped;
  if (counted.tally.ended) return ScanEnd::kEndOfLog;
  errno = counted.error_number;
  return end_of(counted.end);
}

// Every later line of the caller's block is classified, a buffer at a
// time.
ScanEnd count_block(Vorplund& v, ProgressLine& progress, long& line_no, const CountRules& rules) {
  const TallyResult counted = tally_to_block_end(v.log_stream, rules, [&](std::size_t pieces) {
    progress.update(line_no + static_cast<long>(pieces));
    return true;
  });
  return add_tally(v, progress, line_no, counted);
}

// The same steps over the parts of the log at once: the marker search and
// the block's tally on the parts' threads, the name line and the lock-out
// check here, in between.
ScanEnd scan_in_parts(Vorplund& v, ProgressLine& progress, ParallelScan& scan, const CountRules& rules,
                      int16_t& lock_out) {
  long line_no = 0;
  const ParallelScan::Marker marker =
      scan.find_marker([&](std::size_t pieces) { progress.update(static_cast<long>(pieces)); });
  line_no = static_cast<long>(marker.search.pieces);
  progress.update(line_no);
  const bool has_name = marker.search.found && marker.name_end == LogReader::Result::kPiece;
  if (!has_name) {
    errno = marker.search.found ? marker.name_error : marker.search.error_number;
    return end_of(marker.search.found ? marker.name_end : marker.search.end);
  }
  ScanEnd end = ScanEnd::kEndOfLog;
  if (!use_name_line(v, progress, line_no, rules, marker.name_line, marker.name_size, end, lock_out)) return end;
  const long base = line_no;
  const TallyResult counted =
      scan.tally_rest([&](std::size_t pieces) { progress.update(base + static_cast<long>(pieces)); });
  return add_tally(v, progress, line_no, counted);
}

// One pass over the whole log.
ScanEnd scan_once(Vorplund& v, ProgressLine& progress, const MarkerSearch& search, const CountRules& rules,
                  int16_t& lock_out) {
  long line_no = 0;
  ScanEnd end = ScanEnd::kEndOfLog;
  if (find_marker(v, progress, line_no, search, end) && take_caller_name(v, progress, line_no, rules, end, lock_out)) {
    end = count_block(v, progress, line_no, rules);
  }
  return end;
}

ScanEnd scan_log(Vorplund& v, ProgressLine& progress, off_t size, int16_t& lock_out) {
  const CountRules rules{v.opt_p, v.opt_m, v.opt_r, v.opt_l, v.excluded_areas, v.excluded_count};
  char marker[80];
  std::snprintf(marker, sizeof marker, "CALLER #%ld", static_cast<long>(v.caller_number));
  ScanEnd end = ScanEnd::kEndOfLog;
  const int parts = scan_parts(size);
  ParallelScan scan(v.handle, size, parts, marker, rules);
  if (parts > 1 && scan.start()) {
    end = scan_in_parts(v, progress, scan, rules, lock_out);
  } else {
    end = scan_once(v, progress, MarkerSearch(marker), rules, lock_out);
  }
  // A log read to its end without naming the caller holds no block of the
  // caller's: no marker line, or nothing but a marker line.
  return end == ScanEnd::kEndOfLog && !v.caller_named ? ScanEnd::kNoBlock : end;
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
  const off_t size = dosfile::size_of(fd);
  if (!log_stream.attach(fd, size > 0 ? size : 0)) {
    const int error = errno;
    con::cprintf("\r\nError: %s: In Converting %s!", dosfile::error_text(error),
                 dosfile::shown_path(run_files::kCallersLog).c_str());
    dosfile::close(fd);
    return exit_code::kCallersLogSetUp;
  }
  ProgressLine progress("\rReading Callers Log...Line # %05ld");
  int16_t lock_out = exit_code::kDone;
  ScanEnd end = scan_log(*this, progress, size > 0 ? size : 0, lock_out);
  int error = errno;
  progress.settle();
  log_stream.detach();
  dosfile::close(fd);
  switch (end) {
    case ScanEnd::kEndOfLog:
      con::cputs("... Done!");
      facts.messages_counted = true;
      return exit_code::kDone;
    case ScanEnd::kNoBlock:
      // A rotated log or a wrong number: nobody is named, so the run ends
      // with the code for a missing record, which batch files test, and the
      // number that was looked for.
      con::cputs("... Done!");
      con::report("\r\nCaller #%ld not found in CALLERS.LOG", static_cast<long>(caller_number));
      return exit_code::kCallerNotFound;
    case ScanEnd::kReadError:
      con::cprintf("\r\nError: %s: Reading %s!", dosfile::error_text(error),
                   dosfile::shown_path(run_files::kCallersLog).c_str());
      return exit_code::kCallersLogRead;
    case ScanEnd::kLockedOut:
      return exit_code::kLockedOut;
    case ScanEnd::kNoLockOutAnswer:
      return lock_out;
    case ScanEnd::kStopped:
      facts.messages_counted = true;
      return exit_code::kDone;
  }
  return exit_code::kDone;
}
