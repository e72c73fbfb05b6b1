/*
 * Gives the path of the demo directory installed beside the running program if that is the current
 * directory, else an empty string.
 */
#include "installed_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace {

bool same_directory(const std::string& a, const char* b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string installed_demo_here() {
  char program[PATH_MAX];
  // readlink adds no terminating zero, so the length bounds the string.
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) return "";
  const std::string path(program, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // /usr/bin/vorplund gives /usr/bin/../share/vorplund/demo; realpath below removes the dots.
  const std::string demo = path.substr(0, slash) + "/../share/vorplund/demo";
  if (!same_directory(demo, ".")) return "";
  char real[PATH_MAX];
  return ::realpath(demo.c_str(), real) != nullptr ? std::string(real) : demo;
}
