/*
 * Locks the current directory through a descriptor that the DirectoryLock object keeps open, and
 * flushes directory entries through a separate, short-lived one.
 */
#include "directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lockout {
namespace {

int open_current_directory() { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

DirectoryLock::~DirectoryLock() {
  // Closing the descriptor gives up the lock too; fd_ is still -1 when take was not called or its
  // open failed.
  if (fd_ >= 0) ::close(fd_);
}

std::string DirectoryLock::take(bool exclusive) {
  fd_ = open_current_directory();
  if (fd_ < 0) return std::string("cannot open the database directory: ") + std::strerror(errno);
  int rc;
  // A signal can interrupt the wait, which then starts again.
  do rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::string("cannot lock the database directory: ") + std::strerror(errno);
  return "";
}

std::string sync_current_directory() {
  const int fd = open_current_directory();
  if (fd < 0) return std::string("cannot open the database directory: ") + std::strerror(errno);
  std::string why;
  // EINVAL means the file system cannot sync a directory, which is not counted as a fault.
  if (::fsync(fd) != 0 && errno != EINVAL)
    why = std::string("cannot write the database directory: ") + std::strerror(errno);
  ::close(fd);
  return why;
}

}  // namespace lockout
