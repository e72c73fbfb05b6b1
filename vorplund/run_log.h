// vorplund --log FILE: one line per run appended to FILE, so that a sysop
// (and docs/examples/rerun-caller.sh) can tell which callers were credited.
//
// A line has eleven fields separated by tabs, in this order: the local time
// (ISO 8601 with its offset from UTC), the directory the run worked in, the
// caller number, the caller's name, the public and the private messages
// counted, the credits given, the balance before and after, the exit code,
// and the run's messages when the exit code is not 0. A field not known
// (no work file read, no record found) is "-". No field holds a tab or a
// line end: the name and the messages are written as on standard error,
// and a control byte of the directory is written as "?".
#pragma once

#include <ctime>
#include <string>
#include <vector>

class Vorplund;

struct RunLogFields {
  std::time_t when = 0;
  std::string directory;
  std::vector<std::string> messages;  // joined by " | " into the last field
};

// The run's messages as one line, " | " between two: the log's last field,
// and what the dry run says a failing run would have said.
std::string joined_messages(const std::vector<std::string>& messages);

// The line for a run that ended with `exit_code`, its line end included.
std::string run_log_line(const Vorplund& run, int exit_code, const RunLogFields& fields);

// Appends the run's line to `path` in one write, holding a write lock on
// the file, so that lines of runs on several nodes never mix. A failure is
// a warning on the screen and changes no exit code.
void append_run_log(const std::string& path, const Vorplund& run, int exit_code);
