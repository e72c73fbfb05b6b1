// The program's own manual: the one file the manual question may print.
#include <sys/stat.h>

#include "dosfile.h"
#include "install_app.h"
#include "refusal_line.h"
#include "services.h"

namespace {

constexpr const char* kManualName = "VORPLUND.doc";

// The native path of the manual in `dir` (a DOS or native directory that
// ends in a separator, or empty for the current one), or empty. A manual
// the link rule refuses (another account's link in its place) is none,
// and the screen says why it was passed over.
std::string manual_in(const std::string& dir) {
  const std::string path = dosfile::native_path((dir + kManualName).c_str());
  const int attributes = dosfile::attributes(path.c_str());
  dosfile::say_refusal();
  const bool regular_file = attributes >= 0 && (attributes & dosfile::kAttrDirectory) == 0;
  return regular_file ? path : std::string();
}

// True when the DOS or native directory `dir` is the current one, so that
// looking there again would only repeat the look (and its refusal line).
bool is_current_directory(const std::string& dir) {
  struct stat there {};
  struct stat here {};
  const std::string native = dir.empty() ? "." : dosfile::native_path(dir.c_str());
  return ::stat(native.c_str(), &there) == 0 && ::stat(".", &here) == 0 && there.st_dev == here.st_dev &&
         there.st_ino == here.st_ino;
}

}  // namespace

std::string find_manual(const std::string& source_path) {
  const dosserv::PathParts source = dosserv::split_path(source_path.c_str());
  const std::string source_dir = source.drive + source.dir;
  if (std::string beside = manual_in(source_dir); !beside.empty()) return beside;
  if (!is_current_directory(source_dir))
    if (std::string here = manual_in(""); !here.empty()) return here;
  // An installed package keeps its documents in <prefix>/share/doc/vorplund
  // and this program in <prefix>/bin.
  const std::string bin = dosserv::program_directory();
  if (bin.empty()) return std::string();
  return manual_in(bin + "../share/doc/vorplund/");
}
