#include "show_display_file.h"

#include <cerrno>
#include <cstdio>

#include "cp437.h"
#include "dosfile.h"
#include "own_arguments.h"

namespace {

bool is_screen_control(unsigned char byte) {
  return byte == 0x00 || byte == 0x03 || byte == 0x05 || byte == 0x07 || byte == 0x10;
}

void add_byte(unsigned char byte, std::string& text) {
  if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
    text += static_cast<char>(byte);
  } else if (!is_screen_control(byte)) {
    text += con_detail::cp437_utf8(byte);
  }
}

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

}  // namespace

void DisplayText::add(const char* bytes, std::size_t size, std::string& text) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (held_cr_ && byte != '\n') add_byte('\r', text);
    held_cr_ = byte == '\r';
    if (!held_cr_) add_byte(byte, text);
  }
}

void DisplayText::finish(std::string& text) {
  if (held_cr_) add_byte('\r', text);
  held_cr_ = false;
}

// The file is read and shown a buffer at a time, the text's one string
// reused, so memory stays the same whatever the file's size.
int show_display_file(const std::string& dos_path) {
  const int fd = dosfile::open(dos_path.c_str(), dosfile::kReadOnly);
  if (fd < 0) return report_unreadable(dos_path, errno);
  char buffer[65536];
  DisplayText display;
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
