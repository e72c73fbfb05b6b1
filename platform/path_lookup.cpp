/*
 * Finds directory entries whose names agree apart from ASCII letter case, and splits and joins
 * native paths. entry_in asks lstat for the name as written and lists the directory only when that
 * fails, so an exact spelling wins over its case variants. Both forms of entries_like share one
 * reader, which sorts what it found because readdir promises no order.
 */
#include "path_lookup.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace platform_detail {

namespace {

// Unlike toupper, this does not depend on the locale.
char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

WrittenNameSeen lstat_as_written(const std::string& path) {
  struct stat st;
  WrittenNameSeen seen;
  seen.looked = true;
  // lstat does not follow links, so a link whose target is missing still counts as existing.
  if (lstat(path.c_str(), &st) == 0) seen.mode = st.st_mode;
  else seen.error = errno;
  return seen;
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
    // Drops the part just read together with its colon: "/bin::/usr" gives "/bin", an empty part
    // that is skipped, and "/usr".
    rest.remove_prefix(colon < rest.size() ? colon + 1 : colon);
  }
  return dirs;
}

std::vector<std::vector<std::string>> entries_like(const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> entries(names.size());
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  // A directory that cannot be opened looks like one without matches; there is still one empty
  // list for each name.
  if (stream == nullptr) return entries;
  while (const dirent* entry = readdir(stream)) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (same_name_ignoring_case(entry->d_name, names[i])) entries[i].emplace_back(entry->d_name);
    }
  }
  closedir(stream);
  for (std::vector<std::string>& like : entries) std::sort(like.begin(), like.end());
  return entries;
}

std::vector<std::string> entries_like(const std::string& dir, const std::string& name) {
  return std::move(entries_like(dir, std::vector<std::string>{name}).front());
}

std::string entry_in(const std::string& dir, const std::string& name, WrittenNameSeen& seen) {
  seen = {};
  if (name.empty() || name == "." || name == "..") return name;
  seen = lstat_as_written(join(dir, name));
  // Any lstat failure, not just a missing file, leads on to the listing.
  if (seen.error == 0) return name;
  const std::vector<std::string> entries = entries_like(dir, name);
  if (entries.empty()) return name;
  seen = {};
  return entries.front();
}

std::string entry_in(const std::string& dir, const std::string& name) {
  WrittenNameSeen seen;
  return entry_in(dir, name, seen);
}

}  // namespace platform_detail
