// The shared lock on the lock-out database's directory that one check holds
// from opening the database to closing it.
//
// `lockout` holds the same directory's flock exclusively for the whole of a
// change, from writing its staged files to moving them into place. Holding
// it shared means a check never meets a change half done: it either answers
// from the old pair or from the new one. The directory is the one
// VPLOKOUT.DAT really lies in: a node directory whose database is a link to
// the BBS directory's locks the BBS directory, where `lockout` works.
#pragma once

namespace lockout_wait {

// Seconds to wait for a change to finish: VORPLUND_LOCKOUT_WAIT when it is
// a whole number of seconds (0 tries once), else 10.
long wait_seconds();

}  // namespace lockout_wait

class LockoutDirectoryLock {
 public:
  enum class Taken { kHeld, kStillChanging, kFailed };

  LockoutDirectoryLock() = default;
  ~LockoutDirectoryLock();
  LockoutDirectoryLock(const LockoutDirectoryLock&) = delete;
  LockoutDirectoryLock& operator=(const LockoutDirectoryLock&) = delete;

  // Takes the shared lock on the directory of `data_file` (links followed),
  // waiting at most `seconds` while another process holds it exclusively.
  // kFailed leaves the reason in errno.
  Taken take(const char* data_file, long seconds);

 private:
  int fd_ = -1;
};
