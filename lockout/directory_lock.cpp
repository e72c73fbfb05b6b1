/*
 * Takes the database's change lock, shared or exclusive, and separately flushes the current
 * directory, turning a failure of either into a message.
 */
#include "directory_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "database_files.h"
#include "report.h"

namespace lockout {
namespace {

int open_current_directory() { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

std::string DatabaseLock::take(bool exclusive) {
  using Taken = lockout_db::ChangeLock::Taken;
  const auto say_waiting = [] {
    notice(std::string("waiting for the lock-out files' readers to finish (they hold ") + lockout_db::kChangeLockName +
           "); the change goes on when they do");
  };
  const Taken taken =
      exclusive ? lock_.take_exclusive(kDataFileName, say_waiting) : lock_.take_shared(kDataFileName, std::nullopt);
  if (taken == Taken::kHeld) return "";
  // Saved at once, because building the message's strings could change errno.
  const int error = errno;
  return failure_text(std::string("cannot lock the database (") + lockout_db::kChangeLockName + ")", error);
}

std::string sync_current_directory() {
  const int fd = open_current_directory();
  if (fd < 0) return std::string("cannot open the database directory: ") + std::strerror(errno);
  std::string why;
  // EINVAL is let pass: fsync gives it where the file system cannot sync a directory, and that
  // alone should not fail a change.
  if (::fsync(fd) != 0 && errno != EINVAL)
    why = std::string("cannot write the database directory: ") + std::strerror(errno);
  ::close(fd);
  return why;
}

}  // namespace lockout
