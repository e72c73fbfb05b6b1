// A new copy of a file, built next to it and moved over it only when
// complete, so that a failed copy never leaves a half-written file in place
// and an older copy survives it.
#pragma once

#include <string>
#include <sys/types.h>

class StagedFile {
 public:
  StagedFile() = default;
  ~StagedFile();  // discards a copy that was not published
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates a fresh, empty file in the directory of `target` (a DOS path),
  // open for reading and writing. Returns its descriptor, or -1 with errno.
  int create(const char* target);
  // Gives the copy its permission bits, forces it to disk and closes it.
  // Returns 0, or -1 with errno.
  int finish(mode_t permissions);
  // Moves the finished copy over the target. Returns 0, or -1 with errno.
  int publish();
  // Closes and removes the copy unless it has been published.
  void discard();

 private:
  std::string target_;  // native path of the file to replace
  std::string temp_;    // native path of the copy while it is built
  int fd_ = -1;
};
