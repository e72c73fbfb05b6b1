#include "change_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "dosfile.h"
#include "link_rule.h"

namespace lockout_db {

namespace {

// Whether the data file, named without a directory and no link, lies in
// the current directory: its lock file can then be named from there,
// without the walk from the root that the real directory's absolute path
// takes.
//
// The walk that found the native name has usually looked at it already.
bool in_current_directory(const std::string& native, const dosfile::NameSeen& seen) {
  if (native.find('/') != std::string::npos) return false;
  if (seen.looked) return seen.error == 0 && !S_ISLNK(seen.mode);
  struct stat st {};
  return ::lstat(native.c_str(), &st) == 0 && !S_ISLNK(st.st_mode);
}

// Opens the lock file at `path`: read-only for a reader, which never
// creates it; for writing for a change, which creates it when it is
// missing, readable for every account whatever the umask (every check
// needs to read it) and writable for the tool's account alone.
int open_lock_file_at(const std::string& path, bool exclusive) {
  if (!exclusive) return dosfile::open(path.c_str(), dosfile::kReadOnly);
  const int created = dosfile::open(path.c_str(), dosfile::kReadWrite | dosfile::kCreate | dosfile::kExclusive, 0644);
  if (created >= 0) {
    ::fchmod(created, 0644);
    return created;
  }
  return errno == EEXIST ? dosfile::open(path.c_str(), dosfile::kReadWrite) : -1;
}

// Opens the lock file beside the data file's real self. -1 with errno
// (ENOENT for a reader when there is none).
//
// A failure other than a missing lock file is met again through the full
// path, so that the note saying why (a directory, a pipe) names the lock
// file by its full path, as every report names the files it is about.
//
// A reader that cannot reach the directory at all takes no lock: the open
// of the database that follows fails the same way and says why.
int open_lock_file(const char* data_file, bool exclusive) {
  dosfile::NameSeen seen;
  const std::string native = dosfile::native_path(data_file, seen);
  if (in_current_directory(native, seen)) {
    const int fd = open_lock_file_at(kChangeLockName, exclusive);
    if (fd >= 0 || (errno == ENOENT && link_rule::refusal_note().empty())) return fd;
  }
  const std::string directory = link_rule::real_directory(native);
  if (directory.empty()) {
    if (!exclusive) {
      link_rule::set_refusal_note("");
      errno = ENOENT;
    }
    return -1;
  }
  return open_lock_file_at(directory + "/" + kChangeLockName, exclusive);
}

// One attempt at the lock; `wait` blocks until it is free.
bool lock_whole_file(int fd, bool exclusive, bool wait) {
  struct flock whole {};
  whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;
  int rc;
  do rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

ChangeLock::~ChangeLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) dosfile::close(fd_);
}

ChangeLock::Taken ChangeLock::take_shared(const char* data_file, std::optional<std::chrono::milliseconds> wait) {
  return take(data_file, false, wait);
}

ChangeLock::Taken ChangeLock::take_exclusive(const char* data_file, const std::function<void()>& on_long_wait) {
  constexpr std::chrono::milliseconds kLongWait{1000};
  const Taken first = take(data_file, true, kLongWait);
  if (first != Taken::kStillChanging) return first;
  if (on_long_wait) on_long_wait();
  return lock_whole_file(fd_, true, true) ? Taken::kHeld : Taken::kFailed;
}

ChangeLock::Taken ChangeLock::take(const char* data_file, bool exclusive, std::optional<std::chrono::milliseconds> wait) {
  fd_ = open_lock_file(data_file, exclusive);
  if (fd_ < 0) return !exclusive && errno == ENOENT && link_rule::refusal_note().empty() ? Taken::kHeld : Taken::kFailed;
  if (!wait) return lock_whole_file(fd_, exclusive, true) ? Taken::kHeld : Taken::kFailed;
  // A non-blocking try, repeated: a blocking lock could not be given up at
  // the deadline.
  const auto deadline = std::chrono::steady_clock::now() + *wait;
  for (;;) {
    if (lock_whole_file(fd_, exclusive, false)) return Taken::kHeld;
    if (errno != EAGAIN && errno != EACCES) return Taken::kFailed;
    if (std::chrono::steady_clock::now() >= deadline) return Taken::kStillChanging;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace lockout_db
