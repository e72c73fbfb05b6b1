/*
 * Creates, finds again and removes the token-named files of a database update. create_update_files
 * makes the staged pair and the marker under one fresh token and hands back open descriptors;
 * filling them, the marker with marker_text, is left to the caller. find_update_leftovers later
 * scans the directory, rebuilds that text from the token in a marker's name and compares it with
 * the contents. The name suffixes stand both in update_names and in find_update_leftovers, so the
 * two must change together.
 */
#include "staged_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace lockout {
namespace {

constexpr std::size_t kTokenLength = 12;
constexpr char kTokenAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The terminating zero is not counted, so a remainder of 0 to 61 always picks a letter or digit.
constexpr std::size_t kAlphabetSize = sizeof kTokenAlphabet - 1;
// A clash of 62^12 tokens means something is wrong, not bad luck.
constexpr int kCreateTries = 8;
constexpr char kMarkerHeading[] = "lockout update\n";

std::string with_reason(const std::string& name, int error) { return name + ": " + std::strerror(error); }

}  // namespace

std::string random_token() {
  unsigned char raw[kTokenLength];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked for, or fail when interrupted; each pass asks only
  // for what is still lacking.
  while (got < sizeof raw) {
    const ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string token;
  for (const unsigned char byte : raw) token += kTokenAlphabet[byte % kAlphabetSize];
  return token;
}

namespace {

bool is_token(std::string_view text) {
  // strchr also finds the string's own terminating zero, so a zero byte has to be refused
  // separately.
  return text.size() == kTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
           return std::strchr(kTokenAlphabet, c) != nullptr && c != '\0';
         });
}

// The token of `entry` when it is `prefix` followed by a token, else "".
std::string token_after(std::string_view entry, const std::string& prefix) {
  // The prefix test comes first because substr throws when its start lies past the end.
  if (!entry.starts_with(prefix) || !is_token(entry.substr(prefix.size()))) return "";
  return std::string(entry.substr(prefix.size()));
}

void close_and_remove(std::vector<CreatedFile>& files) {
  for (CreatedFile& file : files) {
    ::close(file.fd);
    remove_name(file.name);
  }
  files.clear();
}

// True when `name` is a regular file (no link followed) holding exactly
// `text`.
bool holds_exactly(const std::string& name, const std::string& text) {
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO; fstat then
  // refuses whatever is not a regular file.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // One byte more than the text, so a longer file shows: for a text of 50 bytes, a file of 60
  // gives 51 and is refused.
  std::string bytes(text.size() + 1, '\0');
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              ::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return same && bytes.compare(0, text.size(), text) == 0;
}

}  // namespace

UpdateNames update_names(const std::string& data_live, const std::string& index_live,
                         const std::string& token) {
  return {token, data_live + ".new-" + token, index_live + ".new-" + token, data_live + ".upd-" + token};
}

std::string create_exclusive(const std::string& name, CreatedFile& file) {
  file.name = name;
  file.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file.fd >= 0) return "";
  // Building the message may change errno, which create_update_files reads after the return to
  // tell a clash from other failures.
  const int error = errno;
  std::string why = with_reason(name, error);
  errno = error;
  return why;
}

std::string create_update_files(const std::string& data_live, const std::string& index_live,
                                UpdateNames& names, std::vector<CreatedFile>& files) {
  files.clear();
  std::string why;
  // A name already taken starts over with a new token for all three files, since they must share
  // one. Any other error ends the loop at once.
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    names = update_names(data_live, index_live, random_token());
    why.clear();
    int error = 0;
    for (const std::string* name : {&names.data, &names.index, &names.marker}) {
      CreatedFile file;
      why = create_exclusive(*name, file);
      if (!why.empty()) {
        error = errno;
        break;
      }
      files.push_back(file);
    }
    if (why.empty()) return "";
    // The name that failed was never added to `files`, so a clash removes only what this attempt
    // made, not the file already there.
    close_and_remove(files);
    if (error != EEXIST) return why;
  }
  return why;
}

std::string marker_text(const UpdateNames& names) {
  return kMarkerHeading + names.data + "\n" + names.index + "\n";
}

std::string find_update_leftovers(const std::string& data_live, const std::string& index_live,
                                  UpdateLeftovers& leftovers) {
  leftovers = {};
  // The live names are in one directory: the current one, or the one they
  // name.
  const std::size_t slash = data_live.rfind('/');
  // "/db/VPLOKOUT.DAT" gives "/db/", a bare name gives "". The entries are put together with the
  // same text, so they compare equal to prefixes made from the live names.
  const std::string place = slash == std::string::npos ? "" : data_live.substr(0, slash + 1);
  DIR* dir = ::opendir(place.empty() ? "." : place.c_str());
  if (dir == nullptr) return std::string("cannot read the database directory: ") + std::strerror(errno);
  const std::string marker_prefix = data_live + ".upd-";
  const std::string file_prefixes[] = {data_live + ".new-", index_live + ".new-", data_live + ".bak-",
                                       index_live + ".bak-"};
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = place + entry->d_name;
    const std::string marker_token = token_after(name, marker_prefix);
    if (marker_token.empty() && std::none_of(std::begin(file_prefixes), std::end(file_prefixes),
                                             [&](const std::string& prefix) { return !token_after(name, prefix).empty(); }))
      continue;
    leftovers.entries.push_back(name);
    // A marker with other contents still goes into `entries`, but its token is not reported as
    // marked.
    if (!marker_token.empty() && holds_exactly(name, marker_text(update_names(data_live, index_live, marker_token))))
      leftovers.marked_tokens.push_back(marker_token);
  }
  ::closedir(dir);
  return "";
}

void remove_name(const std::string& name) { ::unlink(name.c_str()); }

std::string remove_checked(const std::string& name) {
  if (::unlink(name.c_str()) == 0 || errno == ENOENT) return "";
  return with_reason(name, errno);
}

}  // namespace lockout
