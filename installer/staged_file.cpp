#include "staged_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "dosfile.h"

StagedFile::~StagedFile() { discard(); }

int StagedFile::create(const char* target) {
  // The native path is resolved once, so that an existing entry that differs
  // only in letter case is the one replaced.
  target_ = dosfile::native_path(target);
  // A target that is a symbolic link is replaced where the link points, so
  // the link itself stays as the sysop made it.
  if (char* real = ::realpath(target_.c_str(), nullptr); real != nullptr) {
    target_ = real;
    std::free(real);
  }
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
