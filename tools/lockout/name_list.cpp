/*
 * Reads a whole import list into memory and turns its lines into database keys, stopping at the
 * first line that is not a valid name.
 */
#include "name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lockout {

std::string parse_name_lines(std::string_view text, const std::string& source,
                             std::vector<NameKey>& keys) {
  std::size_t line_number = 0;
  while (!text.empty()) {
    // Empty lines count too, so the number in a message matches the list as an editor shows it.
    ++line_number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a line feed end is npos, and the whole rest is taken as the last line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Keys of earlier lines stay in keys on failure, so a caller must check the result before
    // using them.
    if (std::string why = name_fault(line); !why.empty())
      return source + ":" + std::to_string(line_number) + ": " + why;
    keys.push_back(name_key(line));
  }
  return "";
}

std::string read_whole_input(const std::string& path, std::string& text) {
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + std::strerror(errno);
  text.clear();
  std::string why;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = (from_stdin ? std::string("standard input") : path) + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  if (!from_stdin) ::close(fd);
  return why;
}

}  // namespace lockout
