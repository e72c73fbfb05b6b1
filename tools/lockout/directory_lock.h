// Keeps two runs of the tool from working on one database at once: a run
// that changes the database holds an exclusive lock on its directory, one
// that only reads holds a shared lock, so a reader never sees the moment a
// writer moves its new files into place. vorplund's check holds the shared
// lock too, waiting a while for a change to finish; the files' status bits
// still mark a change that a crash interrupted (replace.h).
#pragma once

#include <string>

namespace lockout {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Locks the current directory, waiting for other runs. Returns "" or why.
  std::string take(bool exclusive);

 private:
  int fd_ = -1;
};

// Forces the current directory's entries (renames) to disk. Returns "" or why.
std::string sync_current_directory();

}  // namespace lockout
