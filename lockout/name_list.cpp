/*
 * Turns a name list into keys, one for each line that is not empty. The reader passes chunks of
 * the input to the parser, which cuts them at line feeds and keeps an unfinished line in pending_
 * until its rest arrives. Each complete line is stripped of its line end, checked and appended as
 * a key. The first fault ends the reading, and finish must follow the last chunk to take a line
 * without a line feed.
 */
#include "name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link_rule.h"
#include "report.h"

namespace lockout {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// What makes a line a doubtful name, or "".
std::string doubtful_name(std::string_view name) {
  // front and back need a name that is not empty; take_line has already returned for an empty
  // line.
  if (is_blank(name.front())) return quoted_name(name) + " begins with a blank or tab";
  if (is_blank(name.back())) return quoted_name(name) + " ends with a blank or tab";
  // A tab inside the name is caught here too, being below 0x20.
  for (const char c : name)
    if (is_control(c) && c != '\0' && c != '\n') return quoted_name(name) + " holds a control byte";
  return "";
}

}  // namespace

std::string NameListParser::at_line(const std::string& reason) const {
  return source_ + ":" + std::to_string(line_number_) + ": " + reason;
}

std::string NameListParser::take_line(std::string_view line) {
  // Empty lines are counted as well, so the number in a message matches the line an editor shows.
  ++line_number_;
  if (line_number_ == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return "";
  if (std::string why = name_fault(line); !why.empty()) return at_line(why);
  if (!rules_.keep_blanks)
    if (std::string why = doubtful_name(line); !why.empty())
      return at_line(why + " (--keep-blanks imports such names as they are)");
  keys_.push_back(name_key(line));
  return "";
}

std::string NameListParser::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    // Tested before anything is appended, so pending_ never outgrows the limit: with 4095 bytes
    // waiting one more fits, and the next is refused.
    if (pending_.size() + piece.size() > kLongestLine) {
      // The line never reaches take_line, which would have counted it.
      ++line_number_;
      return at_line("line is longer than " + std::to_string(kLongestLine) + " bytes; is this a list of names?");
    }
    if (end == std::string_view::npos) {
      pending_.append(piece);
      return "";
    }
    std::string why;
    if (pending_.empty()) {
      why = take_line(piece);
    } else {
      pending_.append(piece);
      why = take_line(pending_);
      // Cleared only after take_line is done, because the line it was given is a view into
      // pending_.
      pending_.clear();
    }
    if (!why.empty()) return why;
    bytes.remove_prefix(end + 1);
  }
  return "";
}

std::string NameListParser::finish() {
  if (pending_.empty()) return "";
  std::string why = take_line(pending_);
  pending_.clear();
  return why;
}

std::string read_name_list(const std::string& path, const std::string& source, const ListRules& rules,
                           std::vector<NameKey>& keys) {
  const bool from_stdin = path == "-";
  // A list in a directory another account may write could be that
  // account's link to a file root may read, whose lines would then be
  // listed: it is opened under the link rule.
  const int fd = from_stdin ? STDIN_FILENO : link_rule::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failure_text(path, errno);
  NameListParser parser(source, rules);
  std::string why;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = source + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      why = parser.finish();
      break;
    }
    if (why = parser.feed(std::string_view(chunk, static_cast<std::size_t>(n))); !why.empty()) break;
  }
  if (!from_stdin) ::close(fd);
  // The caller's keys are replaced only when the whole list was good.
  if (why.empty()) keys = std::move(parser.keys());
  return why;
}

}  // namespace lockout
