// The name list that `lockout import` reads: one name a line.
//
// Lines end in LF or CR LF; the CR of a CR LF is not part of the name, and
// the last line may lack its line end. Empty lines are skipped, so a list
// with a blank line between blocks of names imports cleanly. Every other
// line is a name byte for byte, blanks included. The first line that is not
// a valid name (names.h) refuses the whole list, so an import either takes
// every name or changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "names.h"

namespace lockout {

// Appends the key of every name in `text` to `keys`. Returns "" or
// "SOURCE:LINE: reason" for the first bad line.
std::string parse_name_lines(std::string_view text, const std::string& source,
                             std::vector<NameKey>& keys);

// Reads all of `path` ("-" is standard input) into `text`. Returns "" or the
// reason, with the system's error text.
std::string read_whole_input(const std::string& path, std::string& text);

}  // namespace lockout
