// The name list that `lockout import` reads: one name a line.
//
// Lines end in LF or CR LF; the CR of a CR LF is not part of the name, and
// the last line may lack its line end. A UTF-8 byte-order mark at the start
// is dropped (an editor's mark would otherwise make the first name one that
// no caller has). Empty lines are skipped, so a list with a blank line
// between blocks of names imports cleanly. A name that begins or ends with
// a blank or tab, or holds another control byte, is most likely a typing or
// export slip that would never match a caller, so it refuses the list
// unless the rules keep blanks; then such a line is a name byte for byte.
// The first line that is not a valid name (names.h) refuses the whole list,
// so an import either takes every name or changes nothing.
//
// A line is at most kLongestLine bytes: a list without line ends (a device
// that never runs dry, a binary file) is refused as soon as that is clear,
// not read to its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "names.h"

namespace lockout {

inline constexpr std::size_t kLongestLine = 4096;

struct ListRules {
  bool keep_blanks = false;
};

// Takes a list piece by piece, as it is read.
class NameListParser {
 public:
  NameListParser(std::string source, ListRules rules) : source_(std::move(source)), rules_(rules) {}

  // The next bytes of the list. Returns "" or "SOURCE:LINE: reason" for the
  // first bad line.
  std::string feed(std::string_view bytes);

  // The end of the list: takes a last line without its line end.
  std::string finish();

  std::vector<NameKey>& keys() { return keys_; }

 private:
  std::string take_line(std::string_view line);
  std::string at_line(const std::string& reason) const;

  std::string source_;
  ListRules rules_;
  std::string pending_;  // the start of a line whose end has not been read
  std::size_t line_number_ = 0;
  std::vector<NameKey> keys_;
};

// Reads the list at `path` ("-" is standard input), stopping at the first
// bad line. Returns "" or the reason.
std::string read_name_list(const std::string& path, const std::string& source, const ListRules& rules,
                           std::vector<NameKey>& keys);

}  // namespace lockout
