// DOS services, stood in for on Linux.
#pragma once

#include <string>

namespace dosserv {

struct Date {
  int day;    // 1-31
  int month;  // 1-12
  int year;   // four digits
};
// The current date from the local clock.
Date today();

// The current directory (the native path; Linux has no current drive, so
// this is also the "drive letter first" form) and changing it.
std::string current_dir();
int change_dir(const char* path);

// A path split into drive ("C:" or empty), directory (with its trailing
// separator, or empty), file name and extension (with its dot, or empty).
// Both separators count.
struct PathParts {
  std::string drive;
  std::string dir;
  std::string name;
  std::string ext;
};
PathParts split_path(const char* path);

// The directory of the running program, with its trailing separator
// ("/usr/bin/"), or empty when it cannot be told.
std::string program_directory();

// The executable suffix that DOS adds to a program name without extension
// (".exe" there); empty on Linux.
const char* executable_suffix();

// Searches a file first in the current directory, then in each directory of
// PATH in order (':'-separated), with the names found without regard to
// letter case. Returns the full path, or empty when it is found nowhere.
std::string search_path(const char* name);

// Runs a DOS command line through the command interpreter. "copy PATTERN prn"
// hands every file of the current directory that matches PATTERN (ignoring
// case) to the print spooler `lp`; a missing spooler or no matching file
// prints nothing. Any other command runs through /bin/sh. Returns the
// command's exit status, or -1 when it could not be run.
int run_command(const char* command_line);

// Hands one file (a native path) to the print spooler, as "copy FILE prn"
// would, whatever blanks or wildcard characters its name holds: the file is
// opened under the link rule (dosfile.h) and the spooler reads it from its
// standard input. A missing spooler prints nothing and gives 0; a file that
// cannot be opened gives -1 with errno; otherwise the spooler's exit status.
int print_file(const std::string& native_path);
// True when the print spooler is there to print with.
bool print_spooler_present();

}  // namespace dosserv
