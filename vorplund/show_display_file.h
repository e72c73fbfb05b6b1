// vorplund --show FILE: a display file (N.BBS) as the caller will see it.
#pragma once

#include <string>

// Writes the screen of `dos_path` (see DisplayScreen) to standard output, in
// colour on a terminal that can show it (not with NO_COLOR or TERM=dumb),
// as plain text otherwise. Returns the exit code: 0, or 2 when the file
// cannot be read (reported on standard error).
int show_display_file(const std::string& dos_path);
