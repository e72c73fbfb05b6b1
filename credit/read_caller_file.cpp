// The callers-log scan: finds the caller's block, takes the name from it and
// counts the messages the block records. The block ends at the next marker
// line of any caller (on a BBS of several nodes, another caller's block
// follows) or at the end of the log.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ascii.h"
#include "block_tallier.h"
#include "console.h"
#include "dosfile.h"
#include "log_line.h"
#include "marker_search.h"
#include "pieces.h"
#include "progress_line.h"
#include "vorplund.h"

namespace {

constexpr const char* kLogName = "callers.log";

// kEndOfLog: the log, or the caller's block, was read to its end.
// kNoBlock: the log ended without the caller's marker or name line.
// kNoLockOutAnswer: the lock-out database exists but could not answer; the
// caller gets nothing and the run ends with the check's result.
enum class ScanEnd { kEndOfLog, kNoBlock, kReadError, kLockedOut, kNoLockOutAnswer, kStopped };

// Counts stop at the largest 32-bit value.
void add_count(int32_t& count, int64_t amount) {
  count = amount > INT32_MAX - count ? INT32_MAX : static_cast<int32_t>(count + amount);
}

// "EMPTY" is the name's value until the name line has been read.
bool named(const Vorplund& v) { return std::strcmp(v.caller_name, "EMPTY") != 0; }

// Reports the lock-out answer for the name just taken and returns the
// check's result. Only 0 says the caller is not listed: any other failure
// leaves its error message as the last word, since the caller may be listed.
int16_t lock_out_answer(Vorplund& v) {
  con::cputs("\r\nChecking Lock Out File...");
  const int16_t answer = v.check_lock_out();
  if (answer == 1) {
    con::cprintf("%s Is Locked Out", v.caller_name);
  } else if (answer == 0) {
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
bool find_marker(Vorplund& v, ProgressLine& progress, long& line_no, ScanEnd& end) {
  char marker[80];
  std::snprintf(marker, sizeof marker, "CALLER #%ld\r\n", static_cast<long>(v.caller_number));
  const MarkerSearch search(marker);
  LogReader& log = v.log_stream;
  for (;;) {
    progress.update(line_no);
    LogReader::Result got = log.fill();
    if (got != LogReader::Result::kPiece) {
      end = end_of(got);
      return false;
    }
    const MarkerSearch::Found found = search.find(log.unread(), log.unread_size(), log.at_end());
    line_no += static_cast<long>(found.pieces);
    log.skip(found.bytes);
    if (found.found) return true;
  }
}

// The line right after the marker names the caller; it is used exactly as
// read. Only that line names the caller: taking a message line for the name
// would credit somebody else; a marker line there ends the block before it
// names anybody. False when the scan ends here.
bool take_caller_name(Vorplund& v, ProgressLine& progress, long& line_no, const CountRules& rules, ScanEnd& end,
                      int16_t& lock_out) {
  progress.update(line_no);
  LogReader::Result got = v.log_stream.next();
  if (got != LogReader::Result::kPiece) {
    end = end_of(got);
    return false;
  }
  const char* piece = v.log_stream.piece();
  const std::size_t size = v.log_stream.size();
  if (is_marker_line(piece, size)) {
    end = ScanEnd::kEndOfLog;
    return false;
  }
  ++line_no;
  if (named(v)) {
    normalise_line(piece, size, v.line);
  } else {
    std::memcpy(v.line, piece, size);
    v.line[size] = '\0';
  }
  take_name(v.line, v.caller_name, sizeof v.caller_name);
  if (v.no_lockout_file == 0) {
    progress.settle();
    lock_out = lock_out_answer(v);
    if (lock_out != 0) {
      end = lock_out == 1 ? ScanEnd::kLockedOut : ScanEnd::kNoLockOutAnswer;
      return false;
    }
  }
  if (named(v) && !add_line(v, classify_line(v.line, rules))) {
    end = ScanEnd::kStopped;
    return false;
  }
  return true;
}

// The lines of a block that named nobody count nothing; they are only
// read to the block's end.
BlockTally pass_over(const char* data, std::size_t size, bool last) {
  BlockTally tally;
  const char* block_end = nullptr;
  tally.bytes = pieces::for_each(data, size, last, [&](const char* piece, std::size_t piece_size) {
    if (is_marker_line(piece, piece_size)) {
      block_end = piece;
      return false;
    }
    ++tally.pieces;
    return true;
  });
  if (block_end != nullptr) {
    tally.ended = true;
    tally.bytes = static_cast<std::size_t>(block_end - data);
  }
  return tally;
}

// Every later line of the caller's block is classified, a buffer at a
// time; the line that ends the block is not read as one of its lines.
ScanEnd count_block(Vorplund& v, ProgressLine& progress, long& line_no, const CountRules& rules) {
  LogReader& log = v.log_stream;
  const bool have_name = named(v);
  BlockTallier tallier(rules);
  for (;;) {
    progress.update(line_no);
    LogReader::Result got = log.fill();
    if (got != LogReader::Result::kPiece) return end_of(got);
    const BlockTally tally =
        have_name ? tallier.tally(log.unread(), log.unread_size(), log.at_end(), [&log] { log.read_ahead(); })
                  : pass_over(log.unread(), log.unread_size(), log.at_end());
    line_no += static_cast<long>(tally.pieces);
    add_count(v.public_count, tally.public_count);
    add_count(v.private_count, tally.private_count);
    log.skip(tally.bytes);
    if (tally.ended) {
      progress.update(line_no);
      return ScanEnd::kEndOfLog;
    }
    if (tally.stopped) {
      // The line that ends the scan is not shown as read.
      progress.update(line_no - 1);
      return ScanEnd::kStopped;
    }
  }
}

ScanEnd scan_log(Vorplund& v, ProgressLine& progress, int16_t& lock_out) {
  const CountRules rules{v.opt_p, v.opt_m, v.opt_r, v.opt_l, v.excluded_areas, v.excluded_count};
  long line_no = 0;
  ScanEnd end = ScanEnd::kEndOfLog;
  if (find_marker(v, progress, line_no, end) && take_caller_name(v, progress, line_no, rules, end, lock_out)) {
    end = count_block(v, progress, line_no, rules);
  }
  // A log read to its end without naming the caller holds no block of the
  // caller's: no marker line, or nothing but a marker line.
  return end == ScanEnd::kEndOfLog && !named(v) ? ScanEnd::kNoBlock : end;
}

}  // namespace

int16_t Vorplund::Read_Caller_File() {
  int fd = dosfile::open(kLogName, dosfile::kReadOnly);
  if (fd < 0) {
    const int error = errno;
    con::cprintf("\r\nError: %s: In Opening %s!", dosfile::error_text(error), dosfile::shown_path(kLogName).c_str());
    return 204;
  }
  handle = static_cast<int16_t>(fd);
  if (!log_stream.attach(fd)) {
    const int error = errno;
    con::cprintf("\r\nError: %s: In Converting %s!", dosfile::error_text(error),
                 dosfile::shown_path(kLogName).c_str());
    dosfile::close(fd);
    return 205;
  }
  ProgressLine progress("\rReading Callers Log...Line # %05ld");
  int16_t lock_out = 0;
  ScanEnd end = scan_log(*this, progress, lock_out);
  int error = errno;
  progress.settle();
  log_stream.detach();
  dosfile::close(fd);
  switch (end) {
    case ScanEnd::kEndOfLog:
      con::cputs("... Done!");
      return 0;
    case ScanEnd::kNoBlock:
      // A rotated log or a wrong number: the user file holds nobody of the
      // name "EMPTY", so the run ends with the code for a missing record,
      // which batch files test, and the number that was looked for.
      con::cputs("... Done!");
      con::cprintf("\r\nCaller #%ld not found in CALLERS.LOG", static_cast<long>(caller_number));
      return 216;
    case ScanEnd::kReadError:
      con::cprintf("\r\nError: %s: Reading %s!", dosfile::error_text(error), dosfile::shown_path(kLogName).c_str());
      return 206;
    case ScanEnd::kLockedOut:
      return 1;
    case ScanEnd::kNoLockOutAnswer:
      return lock_out;
    case ScanEnd::kStopped:
      return 0;
  }
  return 0;
}
