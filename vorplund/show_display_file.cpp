#include "show_display_file.h"

#include <cerrno>
#include <cstdio>

#include "console.h"
#include "display_screen.h"
#include "dosfile.h"
#include "own_arguments.h"

namespace {

// Tells the output's last byte, for the final line end.
struct Output {
  bool failed = false;
  char last = '\n';  // nothing written yet needs no line end

  void write(const std::string& text) {
    if (text.empty()) return;
    failed = failed || std::fwrite(text.data(), 1, text.size(), stdout) != text.size();
    last = text.back();
  }
};

int report_unreadable(const std::string& dos_path, int error) {
  std::fprintf(stderr, "vorplund: %s: %s\n", dos_path.c_str(), dosfile::error_text(error));
  return own_args::kExitCommandLine;
}

// A refused open is followed by the line that names the link or the kind
// of file that stood in the way, as on the console.
int report_unopened(const std::string& dos_path, int error) {
  report_unreadable(dos_path, error);
  if (const std::string note = dosfile::refusal_note(); !note.empty()) std::fprintf(stderr, "vorplund: %s\n", note.c_str());
  return own_args::kExitCommandLine;
}

}  // namespace

// The file is read and shown a buffer at a time, the text's one string
// reused, so memory stays the same whatever the file's size.
int show_display_file(const std::string& dos_path) {
  const int fd = dosfile::open(dos_path.c_str(), dosfile::kReadOnly);
  if (fd < 0) return report_unopened(dos_path, errno);
  char buffer[65536];
  DisplayScreen display(con::terminal_shows_colour());
  Output output;
  std::string text;
  ssize_t got;
  while ((got = dosfile::read(fd, buffer, sizeof buffer)) > 0) {
    text.clear();
    display.add(buffer, static_cast<std::size_t>(got), text);
    output.write(text);
  }
  const int read_error = errno;
  dosfile::close(fd);
  text.clear();
  display.finish(text);
  output.write(text);
  if (output.last != '\n') output.write("\n");
  const bool written = !output.failed && std::fflush(stdout) == 0;
  if (got < 0) return report_unreadable(dos_path, read_error);
  return written ? 0 : own_args::kExitCommandLine;
}
