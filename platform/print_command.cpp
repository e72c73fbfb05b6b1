/*
 * Recognises the DOS print command, expands its pattern to file paths and runs the spooler through
 * the shell, waiting until it ends. print_files chains matching_files and spool. spool and
 * spool_input both check for lp first and end in run_shell, one with quoted names on the command
 * line, the other with an open descriptor as standard input. print_pattern only picks the pattern
 * out of a line and starts nothing.
 */
#include "print_command.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dosfile.h"
#include "path_lookup.h"

extern char** environ;

namespace platform_detail {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Glob match of one part ('*' any run, '?' any one character), ignoring case.
bool glob_part(std::string_view pattern, std::string_view text) {
  // p and t walk the pattern and the text. star remembers the last '*' met and resume where the
  // text behind its run begins, so a mismatch goes back to that star alone.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // The last '*' takes in one more character and the rest of the pattern is tried again: "*AB"
      // on "AAB" fails at the second A, then matches from index 1.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the text used up, only stars may be left over, so "A?" does not match "A".
  return p == pattern.size();
}

// Splits a name at its last dot into base and extension (without the dot).
std::pair<std::string_view, std::string_view> base_and_ext(std::string_view name) {
  // "a.tar.gz" splits into "a.tar" and "gz".
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, std::string_view()};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> result;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) result.emplace_back(line, start, i - start);
  }
  return result;
}

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

bool spooler_present() {
  for (const std::string& dir : search_dirs())
    if (::access(join(dir, "lp").c_str(), X_OK) == 0) return true;
  return false;
}

std::optional<std::string> print_pattern(const std::string& command_line) {
  const std::vector<std::string> parts = words(command_line);
  // Exactly three words are required, so "copy /b A.TXT prn" is not taken for a print command.
  if (parts.size() != 3 || !same_name_ignoring_case(parts[0], "copy")) return std::nullopt;
  if (!same_name_ignoring_case(parts[2], "prn") && !same_name_ignoring_case(parts[2], "prn:")) return std::nullopt;
  return parts[1];
}

// "*.*" also matches "README", whose extension is empty, but "*" does not match "A.TXT": an empty
// extension pattern matches only an empty extension.
bool matches_wildcard(const std::string& pattern, const std::string& name) {
  const auto [pattern_base, pattern_ext] = base_and_ext(pattern);
  const auto [name_base, name_ext] = base_and_ext(name);
  return glob_part(pattern_base, name_base) && glob_part(pattern_ext, name_ext);
}

std::vector<std::string> matching_files(const std::string& pattern) {
  // The directory part runs to the last separator or, without one, to the drive's colon:
  // "C:\BBS\*.TXT" splits into "C:\BBS\" and "*.TXT".
  size_t name_start = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
  for (size_t i = name_start; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' || pattern[i] == '/') name_start = i + 1;
  }
  const std::string file_pattern = pattern.substr(name_start);
  const std::string dir = dosfile::native_path(pattern.substr(0, name_start).c_str());

  std::vector<std::string> files;
  DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return files;
  while (const dirent* entry = readdir(stream)) {
    const std::string name(entry->d_name);
    // Hidden files have no DOS counterpart; only a pattern that asks for a
    // leading dot gets them.
    if (name[0] == '.' && (file_pattern.empty() || file_pattern[0] != '.')) continue;
    if (!matches_wildcard(file_pattern, name)) continue;
    std::string path = join(dir, name);
    struct stat st;
    // stat follows links, so a link to a regular file is included.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(std::move(path));
  }
  closedir(stream);
  std::sort(files.begin(), files.end());
  return files;
}

int print_files(const std::string& pattern) { return spool(matching_files(pattern)); }

int spool(const std::vector<std::string>& files) {
  if (files.empty() || !spooler_present()) return 0;
  // The spooler's own chatter ("request id is ...") would land in the middle
  // of the program's screen, so it goes nowhere.
  std::string command = "lp";
  for (const std::string& file : files) {
    command += ' ';
    // A leading '-' would read as an option to the spooler.
    command += shell_quoted(file[0] == '-' ? "./" + file : file);
  }
  command += " </dev/null >/dev/null 2>&1";
  return run_shell(command);
}

int spool_input(int fd) {
  if (!spooler_present()) return 0;
  // Standard input is not redirected here, because run_shell puts fd there. The two share one file
  // offset, so lp reads from where fd stands.
  return run_shell("lp >/dev/null 2>&1", fd);
}

int run_shell(const std::string& command_line, int input_fd) {
  char shell[] = "/bin/sh";
  char flag[] = "-c";
  // posix_spawn takes pointers to non-const characters, hence the local copies, which must live
  // until it returns.
  std::string command = command_line;
  char* argv[] = {shell, flag, command.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The duplication happens in the child; this process keeps its own standard input.
  if (input_fd >= 0 && posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t child;
  const int spawned = posix_spawn(&child, shell, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno. A command the shell cannot find is not
  // such an error: it comes back as exit status 127.
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal handled during the wait must not end it, or the child would stay unreaped and its
    // status be lost.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform_detail
