// Keeps two runs of the tool from working on one database at once: a run
// that changes the database holds the database's change lock for writing,
// one that only reads holds it for reading, so a reader never sees the
// moment a writer moves its new files into place. vorplund's check holds
// the read lock too, waiting a while for a change to finish
// (lockout_db/change_lock.h); the files' status bits still mark a change
// that a crash interrupted (replace.h).
#pragma once

#include <string>

#include "change_lock.h"

namespace lockout {

class DatabaseLock {
 public:
  // Takes the change lock of the database in the current directory,
  // waiting for other runs. Returns "" or why.
  std::string take(bool exclusive);

 private:
  lockout_db::ChangeLock lock_;
};

// Forces the current directory's entries (renames) to disk. Returns "" or why.
std::string sync_current_directory();

}  // namespace lockout
