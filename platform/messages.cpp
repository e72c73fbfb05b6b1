#include "messages.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cp437.h"
#include "terminal_modes.h"

namespace con_detail {

namespace {

// A run writes a handful of messages; a flood (a step reporting in a loop)
// keeps the first ones and still mirrors every one.
constexpr std::size_t kMostKept = 32;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

bool same_file(const struct stat& a, int b) {
  struct stat sb {};
  return ::fstat(b, &sb) == 0 && a.st_dev == sb.st_dev && a.st_ino == sb.st_ino;
}

}  // namespace

bool is_message_text(const char* text) {
  while (is_line_end(*text)) ++text;
  return std::strncmp(text, "Error", 5) == 0 || std::strncmp(text, "Warning", 7) == 0;
}

std::string one_line(const std::string& text) {
  std::string line;
  bool pending_blank = false;
  for (const char c : text) {
    if (is_line_end(c)) {
      pending_blank = !line.empty();
      continue;
    }
    if (pending_blank) line += ' ';
    pending_blank = false;
    line += c;
  }
  return line;
}

std::string plain_message(const std::string& text) {
  std::string plain;
  for (const char c : one_line(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F)
      plain += c;
    else
      plain += cp437_utf8(byte);
  }
  return plain;
}

void Messages::mirror_to_stderr(const char* program) {
  program_ = program;
  // A closed standard error is never written: its number may be reused by
  // a file the run opens.
  struct stat err {};
  mirror_ = ::fstat(STDERR_FILENO, &err) == 0 && !same_file(err, STDOUT_FILENO);
}

void Messages::add(const std::string& text) {
  const std::string line = one_line(text);
  if (line.empty()) return;
  if (kept_.size() < kMostKept) kept_.push_back(line);
  if (!mirror_) return;
  // One write per line, so that lines of runs side by side never mix.
  const std::string out = program_ + ": " + plain_message(line) + "\n";
  write_fully(STDERR_FILENO, out.data(), out.size());
}

}  // namespace con_detail
