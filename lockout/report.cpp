/*
 * Sends results to standard output and messages to standard error, and remembers the first failed
 * output write in one file-wide variable. Output is buffered, so a loss may show only at the flush
 * in output_fault, which therefore has to come after the last print.
 */
#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "link_rule.h"

namespace lockout {
namespace {

// The error of the first write to standard output that failed, or 0.
int output_error = 0;

void note_output(bool written) {
  // EIO stands in when errno is 0, since 0 here means no failure.
  if (!written && output_error == 0) output_error = errno != 0 ? errno : EIO;
}

}  // namespace

void print(const std::string& text) {
  errno = 0;
  note_output(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void say(const std::string& text) { print("lockout: " + text + "\n"); }

void notice(const std::string& text) {
  // Puts earlier results out before the notice; a failure here still shows in ferror later.
  std::fflush(stdout);
  std::fprintf(stderr, "lockout: %s\n", text.c_str());
}

int trouble(const std::string& text) {
  notice(text);
  return kExitTrouble;
}

std::string failure_text(const std::string& what, int error) {
  const std::string note = link_rule::refusal_note();
  return what + ": " + std::strerror(error) + (note.empty() ? "" : "; " + note);
}

std::string output_fault() {
  errno = 0;
  note_output(std::fflush(stdout) == 0 && !std::ferror(stdout));
  if (output_error == 0) return "";
  return std::string("standard output: ") + std::strerror(output_error);
}

}  // namespace lockout
