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

// The whole file, or false with errno set.
bool read_all(const std::string& dos_path, std::string& bytes) {
  const int fd = dosfile::open(dos_path.c_str(), dosfile::kReadOnly);
  if (fd < 0) return false;
  char buffer[65536];
  ssize_t got;
  while ((got = dosfile::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  const int error = errno;
  dosfile::close(fd);
  errno = error;
  return got == 0;
}

}  // namespace

std::string display_text(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
      text += static_cast<char>(byte);
    } else if (!is_screen_control(byte)) {
      text += con_detail::cp437_utf8(byte);
    }
  }
  return text;
}

int show_display_file(const std::string& dos_path) {
  std::string bytes;
  if (!read_all(dos_path, bytes)) {
    std::fprintf(stderr, "vorplund: %s: %s\n", dos_path.c_str(), dosfile::error_text(errno));
    return own_args::kExitCommandLine;
  }
  const std::string text = display_text(bytes);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : own_args::kExitCommandLine;
}
