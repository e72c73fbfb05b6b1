// A caller's block in the callers log, found and counted: what a program
// includes of this library.
//
// The block begins at the caller's marker line ("CALLER #<number>"); the
// line after it names the caller, and the block ends at the next marker
// line of any caller (on a BBS of several nodes another caller's block
// follows) or at the end of the log. A large log is scanned in parts on
// several processors, with the results of one pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "log_line.h"

// Room for the caller's name and its NUL.
constexpr std::size_t kCallerNameSize = 82;

// What the scan tells its caller on the way, always on the caller's thread.
struct CallerBlockCalls {
  // The number of the log's lines read so far; called often, for a
  // progress line. May be empty.
  std::function<void(long line_number)> progress;
  // The name just taken from the name line, before that line counts;
  // false ends the scan there (CallerBlockEnd::kRefused). An answer about
  // the name (is the caller locked out?) so comes between the lines read
  // before it and the rest of the block. May be empty: the scan goes on.
  std::function<bool(const char* name)> named;
};

enum class CallerBlockEnd {
  kEndOfLog,     // the block was read to its end: a marker line or the log's end
  kStopped,      // a line of the block ended the scan (CountRules::opt_r)
  kNoBlock,      // nobody is named: no marker line, or none with a name line after it
  kRefused,      // `named` ended the scan
  kSetUpFailed,  // the reader's buffer could not be had (error_number)
  kReadError,    // a read of the log failed (error_number)
};

struct CallerBlock {
  CallerBlockEnd end = CallerBlockEnd::kEndOfLog;
  int error_number = 0;  // errno for kSetUpFailed and kReadError
  // A name line was read; `name` holds the name taken from it, which may
  // be empty.
  bool named = false;
  char name[kCallerNameSize] = {};
  // Each stops at the largest 32-bit value.
  int32_t public_count = 0;
  int32_t private_count = 0;
  long last_line = 0;  // the last line number given to `progress`
};

// Scans the callers log open for reading on `fd` from its start (through
// reads at offsets: the descriptor's own offset stays as it is) for the
// block of caller `caller_number`, counting its lines under `rules`. The
// descriptor stays open.
CallerBlock scan_caller_block(int fd, int32_t caller_number, const CountRules& rules, const CallerBlockCalls& calls);
