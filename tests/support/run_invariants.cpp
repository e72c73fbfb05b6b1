/*
 * Compares two in-memory copies of a directory tree and reports, one line of text apiece, the
 * differences a run was not allowed to make. take fills a map from path to content; breaches walks
 * the earlier map for changed or missing files, then the later one for new files. The role of a
 * path, told from its lower-cased text, picks the rule that compare_one applies to it.
 */
#include "exit_codes.h"
#include "run_invariants.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace run_invariants {
namespace {

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which a byte from 0x80 up would
  // give as a signed char, hence the unsigned parameter.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The programs find their files without regard to letter case, so the roles
// are told apart the same way. The user file and the work file are taken from
// the current directory only; display files may lie anywhere below it.
bool is_user_file(const std::string& path) { return lower(path) == "sfusers.dat"; }
bool is_work_file(const std::string& path) { return lower(path) == "vorplund.tmp"; }
bool is_display_file(const std::string& path) {
  const std::string name = lower(path);
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".bbs") == 0;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void compare_one(const std::string& path, const std::string& old_bytes, const Snapshot& after,
                 bool work_file_read, std::ostringstream& out) {
  const auto found = after.files.find(path);
  if (found == after.files.end()) {
    if (!(is_work_file(path) && work_file_read)) out << path << ": removed\n";
    return;
  }
  const std::string& new_bytes = found->second;
  if (new_bytes == old_bytes) return;
  if (is_user_file(path)) {
    const std::string why = user_file_breach(old_bytes, new_bytes);
    if (!why.empty()) out << path << ": " << why << "\n";
  } else if (is_display_file(path)) {
    // compare clamps its range to the new size, so a display file cut short fails as well as one
    // altered in front: with OLD before, OLDX passes, OL and XOLD do not.
    if (new_bytes.compare(0, old_bytes.size(), old_bytes) != 0 || new_bytes.size() < old_bytes.size())
      out << path << ": changed other than by appending\n";
  } else {
    out << path << ": changed\n";
  }
}

}  // namespace

Snapshot take(const fs::path& root) {
  Snapshot shot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (fs::is_symlink(status))
      shot.files[relative] = "->" + fs::read_symlink(it->path(), ec).generic_string();
    else if (fs::is_regular_file(status))
      shot.files[relative] = read_file(it->path());
  }
  return shot;
}

bool work_file_read_for_exit(int code) {
  return code != exit_code::kUsage && (code < exit_code::kWorkFileMissing || code > exit_code::kWorkFileRead);
}

std::string user_file_breach(const std::string& before, const std::string& after) {
  if (before.size() != after.size()) return "length changed";
  bool seen_record = false;
  std::size_t record = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    // With 315-byte records, i = 700 is offset 70 of the record at index 2, reported as record 3;
    // the offset in the message stays zero-based.
    const std::size_t offset = i % kUserRecordSize;
    if (offset < kBalanceOffset || offset >= kBalanceOffset + vpltest::kBalanceSize)
      return "byte " + std::to_string(offset) + " of record " + std::to_string(i / kUserRecordSize + 1) +
             " changed";
    // record means nothing until a difference has been seen: its initial 0 is also the index of
    // the first record.
    if (seen_record && record != i / kUserRecordSize) return "more than one record changed";
    seen_record = true;
    record = i / kUserRecordSize;
  }
  return "";
}

std::string breaches(const Snapshot& before, const Snapshot& after, bool work_file_read) {
  std::ostringstream out;
  for (const auto& [path, bytes] : before.files) compare_one(path, bytes, after, work_file_read, out);
  // Paths that exist only afterwards are not met in the loop above. A new display file passes,
  // being an append to nothing.
  for (const auto& entry : after.files)
    if (!before.files.count(entry.first) && !is_display_file(entry.first))
      out << entry.first << ": created\n";
  return out.str();
}

}  // namespace run_invariants
