#include "path_lookup.h"

#include <algorithm>
#include <cstdlib>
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

std::vector<std::string> search_dirs() {
  const char* path_variable = std::getenv("PATH");
  std::string_view rest(path_variable != nullptr ? path_variable : "");
  std::vector<std::string> dirs;
  while (!rest.empty()) {
    const size_t colon = std::min(rest.find(':'), rest.size());
    if (colon > 0) dirs.emplace_back(rest.substr(0, colon));
    rest.remove_prefix(colon < rest.size() ? colon + 1 : colon);
  }
  return dirs;
}

std::vector<std::string> entries_like(const std::string& dir, const std::string& name) {
  std::vector<std::string> entries;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return entries;
  while (const dirent* entry = readdir(stream)) {
    if (same_name_ignoring_case(entry->d_name, name)) entries.emplace_back(entry->d_name);
  }
  closedir(stream);
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string entry_in(const std::string& dir, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || exists_as_written(join(dir, name))) return name;
  const std::vector<std::string> entries = entries_like(dir, name);
  return entries.empty() ? name : entries.front();
}

}  // namespace platform_detail
