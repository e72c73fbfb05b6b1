// The lock that keeps a reader of the lock-out database from meeting a
// change half done, shared by vorplund's check and the tool `lockout`.
//
// It is an open-file-description lock over the whole of a small file beside
// the database, VPLOKOUT.LCK. A change holds the write lock from writing its
// staged files to moving them into place; every reader holds a read lock,
// so it answers from the old pair or from the new one. A write lock needs
// the file opened for writing, so an account that may only read the
// database can take a read lock, which never stops another reader: it can
// delay a change, never a credit run. Only the tool creates the file (mode
// 0644); without it no change by the tool was ever made there, and a
// reader goes on unlocked. The file lies where VPLOKOUT.DAT really lies: a
// node directory whose database is a link to the BBS directory's locks the
// BBS directory, where `lockout` works.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "file_names.h"

namespace lockout_db {

class ChangeLock {
 public:
  enum class Taken { kHeld, kStillChanging, kFailed };

  ChangeLock() = default;
  ~ChangeLock();  // releases the lock
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  // A reader's lock beside `data_file` (a DOS path, reached under the link
  // rule), waiting at most `wait` while a change holds the write lock; no
  // wait given waits as long as the change takes. kFailed leaves the
  // reason in errno.
  Taken take_shared(const char* data_file, std::optional<std::chrono::milliseconds> wait);
  // A change's lock, creating the lock file when it is missing and waiting
  // for every reader and change before it, however long they take: a
  // change never breaks a reader. When the wait passes about a second,
  // `on_long_wait` (when given) is called once, so that whoever started the
  // change learns what it waits for.
  Taken take_exclusive(const char* data_file, const std::function<void()>& on_long_wait = {});

 private:
  Taken take(const char* data_file, bool exclusive, std::optional<std::chrono::milliseconds> wait);
  int fd_ = -1;
};

}  // namespace lockout_db
