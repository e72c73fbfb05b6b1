// DOS services over POSIX: date, current directory, path splitting, the
// program search and the command interpreter.

#include "services.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "dosfile.h"
#include "path_lookup.h"
#include "print_command.h"

namespace dosserv {

namespace {

using platform_detail::entry_in;
using platform_detail::join;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return join(current_dir(), path);
}

}  // namespace

Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::string current_dir() {
  std::string dir(256, '\0');
  while (getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    dir.resize(dir.size() * 2);
  }
  dir.resize(dir.find('\0'));
  return dir;
}

int change_dir(const char* path) {
  // A native path (as current_dir gives it) is taken as it is; anything
  // else is a DOS path.
  if (::chdir(path) == 0) return 0;
  return ::chdir(dosfile::native_path(path).c_str());
}

PathParts split_path(const char* path) {
  std::string_view rest(path != nullptr ? path : "");
  PathParts parts;
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.drive.assign(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  size_t name_start = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (is_separator(rest[i])) name_start = i + 1;
  }
  parts.dir.assign(rest.substr(0, name_start));
  const std::string_view file = rest.substr(name_start);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || file == "." || file == "..") {
    parts.name.assign(file);
  } else {
    parts.name.assign(file.substr(0, dot));
    parts.ext.assign(file.substr(dot));
  }
  return parts;
}

const char* executable_suffix() { return ""; }

std::string program_directory() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return std::string();
  path[length] = '\0';
  return split_path(path).dir;
}

std::string search_path(const char* name) {
  const std::string_view wanted(name != nullptr ? name : "");
  if (wanted.empty()) return std::string();
  // A name with a directory or drive of its own is looked up only there.
  if (wanted.find_first_of("\\/:") != std::string_view::npos) {
    const std::string path = dosfile::native_path(name);
    return is_regular_file(path) ? absolute(path) : std::string();
  }
  // The current directory first, whether or not PATH names it.
  const std::string file(wanted);
  if (const std::string here = entry_in("", file); is_regular_file(here)) return absolute(here);

  for (const std::string& dir : platform_detail::search_dirs()) {
    const std::string candidate = join(dir, entry_in(dir, file));
    if (is_regular_file(candidate)) return absolute(candidate);
  }
  return std::string();
}

int run_command(const char* command_line) {
  const std::string line(command_line != nullptr ? command_line : "");
  if (const auto pattern = platform_detail::print_pattern(line)) return platform_detail::print_files(*pattern);
  return platform_detail::run_shell(line);
}

bool print_spooler_present() { return platform_detail::spooler_present(); }

int print_file(const std::string& native_path) {
  if (native_path.empty()) return 0;
  const int fd = dosfile::open(native_path.c_str(), dosfile::kReadOnly);
  if (fd < 0) return -1;
  const int status = platform_detail::spool_input(fd);
  dosfile::close(fd);
  return status;
}

}  // namespace dosserv
