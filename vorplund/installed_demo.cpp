/*
 * Compares device and inode numbers rather than path text, so the demo directory is recognised
 * however the current directory was reached, through a symbolic link too.
 */
#include "installed_demo.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "services.h"

namespace {

bool same_directory(const std::string& a, const char* b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string installed_demo_here() {
  const std::string programs = dosserv::program_directory();
  if (programs.empty()) return "";
  const std::string demo = programs + "../share/vorplund/demo";
  if (!same_directory(demo, ".")) return "";
  char real[PATH_MAX];
  // Unresolved, the joined path still tells the caller of the match.
  return ::realpath(demo.c_str(), real) != nullptr ? std::string(real) : demo;
}
