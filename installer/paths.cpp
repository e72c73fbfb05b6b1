// Where the program comes from and where it goes.
#include "console.h"
#include "dosfile.h"
#include "install_app.h"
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

}  // namespace

int16_t compute_paths(const char* program_arg, const char* target_arg, InstallPaths& paths) {
  const std::string program(program_arg);
  const std::string target(target_arg);
  if (program.size() > kPathMax) return too_long(program);
  if (target.size() > kPathMax) return too_long(target);

  // Only a plain directory gets the separator; anything else (a bare drive,
  // a missing directory) is taken as a prefix, exactly as typed.
  paths.target_path = target;
  if (dosfile::attributes(target_arg) == dosfile::kAttrDirectory && !ends_in_separator(target)) {
    paths.target_path += '\\';
  }

  const dosserv::PathParts parts = dosserv::split_path(program_arg);
  // The name and extension are kept in 9- and 5-byte members; a longer one
  // cannot be kept whole, and a cut name would install a different file.
  if (parts.name.size() > kNameMax || parts.ext.size() > kExtMax) {
    return too_long(parts.name + parts.ext);
  }
  paths.prog_name = parts.name;
  paths.prog_ext = parts.ext;
  paths.target_path += paths.prog_name + paths.prog_ext;

  std::string searched = program;
  if (paths.prog_ext.empty()) {
    searched += dosserv::executable_suffix();
    paths.target_path += dosserv::executable_suffix();
  }
  if (paths.target_path.size() > kPathMax) return too_long(paths.target_path);

  // Not found anywhere: the name as searched is kept, and opening it fails.
  const std::string found = dosserv::search_path(searched.c_str());
  paths.source_path = found.empty() ? searched : found;
  if (paths.source_path.size() > kPathMax) return too_long(paths.source_path);
  return 0;
}
