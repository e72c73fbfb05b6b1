#include "staged_file.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dosfile.h"

namespace {

// The file a copy for `path` replaces. A symbolic link there is replaced
// where it points, so the link stays as the sysop made it, but only a link
// of this account or of root: in a directory another account may write, a
// link that account planted would make the copy replace whatever file it
// names (as root, any file). The link is pinned while its owner and text
// are read, so it cannot be swapped in between; a name that is no link is
// replaced itself, and the rename that does it never follows one.
// False with errno (EPERM for another account's link).
bool resolve_target(std::string& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat link {};
  char text[PATH_MAX];
  ssize_t length = -1;
  if (::fstat(fd, &link) == 0 && S_ISLNK(link.st_mode)) {
    const bool trusted = link.st_uid == ::geteuid() || link.st_uid == 0;
    length = trusted ? ::readlinkat(fd, "", text, sizeof text - 1) : -1;
    if (!trusted) errno = EPERM;
  }
  const int error = errno;
  const bool is_link = S_ISLNK(link.st_mode);
  ::close(fd);
  if (!is_link) return true;
  if (length < 0) {
    errno = error;
    return false;
  }
  text[length] = '\0';
  std::string pointed = text;
  if (!pointed.empty() && pointed.front() != '/') pointed = path.substr(0, path.find_last_of('/') + 1) + pointed;
  // A link to nothing is replaced itself, as a name that is no link.
  if (char* real = ::realpath(pointed.c_str(), nullptr); real != nullptr) {
    path = real;
    std::free(real);
  }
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

int StagedFile::publish() {
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) return -1;
  temp_.clear();
  return 0;
}

void StagedFile::discard() {
  const int saved = errno;  // the caller still reports the first failure
  if (fd_ >= 0) dosfile::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  errno = saved;
}
