// The command interpreter's part of the services: running a command line
// through /bin/sh, and the DOS print command ("copy PATTERN prn"), which on
// Linux hands the matching files to the print spooler.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform_detail {

// The file pattern of a "copy PATTERN prn" command line (letter case and
// surrounding blanks ignored, "prn:" accepted), or nothing for any other line.
std::optional<std::string> print_pattern(const std::string& command_line);

// True when `name` matches the DOS wildcard `pattern` ignoring case: '*' and
// '?' work on the name and on the extension separately, as DOS matches them.
bool matches_wildcard(const std::string& pattern, const std::string& name);

// The regular files matching a pattern (which may carry a directory), as
// paths to hand to a program, in byte order.
std::vector<std::string> matching_files(const std::string& pattern);

// True when the print spooler `lp` is on PATH.
bool spooler_present();

// Prints the matching files with `lp`. No match or no spooler: nothing is
// printed and the result is 0. Otherwise the spooler's exit status.
int print_files(const std::string& pattern);

// Hands the native paths to `lp` as print_files does. No file or no
// spooler: nothing is printed and the result is 0.
int spool(const std::vector<std::string>& files);

// Hands the file open at `fd` to `lp` as its standard input: the spooler
// prints what was opened, and never opens a path of its own that a link
// could lead elsewhere. No spooler: nothing is printed and the result is 0.
int spool_input(int fd);

// Runs a command line with /bin/sh -c, its standard input `input_fd` when
// one is given; its exit status, 128 + the signal number when a signal
// ended it, or -1 when it could not be started.
int run_shell(const std::string& command_line, int input_fd = -1);

}  // namespace platform_detail
