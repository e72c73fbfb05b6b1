#include "staged_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosfile.h"
#include "link_rule.h"

namespace {

// The file a copy for `path` replaces: the file at the end of the path's
// links, each one of which must be root's or this account's (the link rule,
// link_rule.h), so that the sysop's own link "vorplund -> vorplund-1.0"
// keeps working while a link another account planted anywhere on the way
// cannot make the copy replace whatever file it names (as root, any file).
// A name that is no link, or a link to nothing, is replaced itself; the
// rename that does it never follows a link. False with errno (EACCES for
// another account's link, with its note).
bool resolve_target(std::string& path) {
  const std::string real = link_rule::real_path(path);
  if (real.empty()) return errno == ENOENT && link_rule::refusal_note().empty();
  path = real;
  return true;
}

}  // namespace

StagedFile::~StagedFile() { discard(); }

int StagedFile::create(const char* target) {
  // The native path is resolved once, so that an existing entry that differs
  // only in letter case is the one replaced.
  target_ = dosfile::native_path(target);
  if (!resolve_target(target_)) return -1;
  // An exclusive create never reuses a file that is there already, such as
  // the leftover of an interrupted run or a name another program holds.
  const unsigned mode = dosfile::kReadWrite | dosfile::kCreate | dosfile::kExclusive;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = target_ + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd_ = dosfile::open(temp_.c_str(), mode, 0600);
    if (fd_ >= 0) return fd_;
    if (errno != EEXIST) break;
  }
  temp_.clear();
  return -1;
}

int StagedFile::finish(mode_t permissions) {
  if (::fchmod(fd_, permissions) != 0 || ::fsync(fd_) != 0) return -1;
  const int fd = fd_;
  fd_ = -1;
  return dosfile::close(fd);
}

// The copy and the target share a directory, reached once under the link
// rule for both names.
int StagedFile::publish() {
  const link_rule::Parent directory = link_rule::open_parent(temp_);
  if (directory.fd < 0) return -1;
  const std::string target_name = target_.substr(target_.find_last_of('/') + 1);
  const int moved = ::renameat(directory.fd, directory.name.c_str(), directory.fd, target_name.c_str());
  const int error = errno;
  ::close(directory.fd);
  errno = error;
  if (moved != 0) return -1;
  temp_.clear();
  return 0;
}

void StagedFile::discard() {
  const int saved = errno;  // the caller still reports the first failure
  if (fd_ >= 0) dosfile::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) dosfile::remove(temp_.c_str());
  temp_.clear();
  errno = saved;
}
