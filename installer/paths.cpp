// Where the program comes from and where it goes. Both are settled before
// the dialogue starts: a run that cannot install asks no questions.
#include <cerrno>

#include "console.h"
#include "dosfile.h"
#include "install_app.h"
#include "refusal_line.h"
#include "services.h"

namespace {

bool ends_in_separator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Prints the refusal for a text that does not fit its member.
int16_t too_long(const std::string& text) {
  con::cprintf("\r\nError: path too long: %s", text.c_str());
  return install_exit::kPathTooLong;
}

// The target must be a directory that exists, whatever its permission bits:
// anything else taken as a prefix of the file name would install beside it
// (a mistyped "inst3/bbs" gave "inst3/bbsvorplund"). The message shows the
// native directory too, since an unmapped drive letter is dropped from it.
// A directory the link rule refuses (another account's link) is shown with
// the open's own error and the note that names the link.
int16_t check_target_dir(const std::string& target) {
  const int attributes = dosfile::attributes(target.c_str());
  if (attributes >= 0 && (attributes & dosfile::kAttrDirectory) != 0) return install_exit::kInstalled;
  const int error = attributes < 0 && !dosfile::refusal_note().empty() ? errno : ENOTDIR;
  const std::string native = dosfile::native_path(target.c_str());
  const std::string shown = native == target ? target : target + " (" + native + ")";
  con::cprintf("\r\n%s: Error: %s", shown.c_str(), dosfile::error_text(error));
  dosfile::say_refusal();
  return install_exit::kTargetCreate;
}

// Looks the program up in the current directory, then along PATH.
int16_t find_program(const std::string& searched, InstallPaths& paths) {
  paths.source_path = dosserv::search_path(searched.c_str());
  if (paths.source_path.empty()) {
    con::cprintf("\r\n%s: Error: %s", searched.c_str(), dosfile::error_text(ENOENT));
    return install_exit::kSourceOpen;
  }
  if (paths.source_path.size() > kPathMax) return too_long(paths.source_path);
  return install_exit::kInstalled;
}

}  // namespace

int16_t compute_paths(const char* program_arg, const char* target_arg, InstallPaths& paths) {
  const std::string program(program_arg);
  const std::string target(target_arg);
  if (program.size() > kPathMax) return too_long(program);
  if (target.size() > kPathMax) return too_long(target);

  const dosserv::PathParts parts = dosserv::split_path(program_arg);
  // The name and extension are kept in 9- and 5-byte members; a longer one
  // cannot be kept whole, and a cut name would install a different file.
  if (parts.name.size() > kNameMax || parts.ext.size() > kExtMax) {
    return too_long(parts.name + parts.ext);
  }
  paths.prog_name = parts.name;
  paths.prog_ext = parts.ext;
  const char* suffix = paths.prog_ext.empty() ? dosserv::executable_suffix() : "";

  const int16_t missing = find_program(program + suffix, paths);
  if (missing != install_exit::kInstalled) return missing;
  const int16_t refused = check_target_dir(target);
  if (refused != install_exit::kInstalled) return refused;

  paths.target_path = target;
  if (!ends_in_separator(target)) paths.target_path += '\\';
  paths.target_path += paths.prog_name + paths.prog_ext + suffix;
  if (paths.target_path.size() > kPathMax) return too_long(paths.target_path);
  return install_exit::kInstalled;
}
