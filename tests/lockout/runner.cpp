/*
 * Prepares the options for a child run and replays its output into the rows left on screen.
 */
#include "runner.h"

namespace lockout_test {

vpltest::ChildSetup setup(const std::string& input, bool unprivileged) {
  vpltest::ChildSetup s;
  s.input = input;
  s.capture_err = true;
  s.unprivileged = unprivileged;
  return s;
}

std::vector<std::string> plain_rows(const std::string& out) {
  // Starts with one row so that rows.back() is valid before any newline.
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      rows.emplace_back();
      column = 0;
    } else if (out[i] == '\r') {
      column = 0;
    } else {
      std::string& row = rows.back();
      // column never exceeds row.size(), so appending fits; "abc\rX" leaves "Xbc".
      if (column < row.size()) row[column] = out[i];
      else row += out[i];
      ++column;
    }
  }
  return rows;
}

}  // namespace lockout_test
