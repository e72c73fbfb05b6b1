// A write lock on a byte range of an open file, the way a BBS host's DOS
// record locks reach Linux: a DOS emulator maps them to open-file-
// description locks on the same bytes, so that is the lock taken here.
// Where the file system refuses those (EINVAL), a classic POSIX record lock
// on the same bytes stands in; it conflicts with the host's OFD locks all
// the same. Where it takes no locks at all, nothing is held and the caller
// is told so.
//
// The lock is asked for without blocking and asked again, with growing
// pauses, until the deadline; it is released by release() or when the
// object goes, on every way out of the code that holds it.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace dosfile {

class RecordLock {
 public:
  enum class Result {
    kLocked,       // held until release()
    kBusy,         // another program still held the bytes at the deadline
    kUnsupported,  // the file system takes no locks (errno says why); none held
  };

  RecordLock() = default;
  ~RecordLock() { release(); }
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Write-locks `length` bytes at `offset` of `fd` (open for writing),
  // asking until `wait` has passed. A lock already held is released first.
  Result lock(int fd, off_t offset, off_t length, std::chrono::milliseconds wait);
  void release();

 private:
  int set(short type);

  int fd_ = -1;
  int command_ = 0;
  off_t offset_ = 0;
  off_t length_ = 0;
};

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Test hook: makes the Nth following lock request (counted from 1) fail
// with `error_number`. Only the tests' hooked build of the platform has it;
// dosfile::clear_faults clears it too.
void inject_lock_fault(long nth_call, int error_number);
#endif

}  // namespace dosfile
