#include "path_lookup.h"

#include <dirent.h>
#include <sys/stat.h>

namespace platform_detail {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool exists_as_written(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string entry_in(const std::string& dir, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || exists_as_written(join(dir, name))) return name;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return name;
  std::string best;
  bool found = false;
  while (const dirent* entry = readdir(stream)) {
    std::string_view candidate(entry->d_name);
    if (!same_name_ignoring_case(candidate, name)) continue;
    if (!found || candidate < best) {
      best.assign(candidate);
      found = true;
    }
  }
  closedir(stream);
  return found ? best : name;
}

}  // namespace platform_detail
