/*
 * Takes a write lock on a byte range by asking without blocking until a deadline passes. The
 * descriptor, range and lock command stay in the object, so the unlock names the same bytes as the
 * lock did. A failed lock() puts fd_ back to -1, which makes a later release() do nothing.
 */
#include "record_lock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <thread>

#include "fault_hooks.h"

namespace dosfile {

namespace {

using std::chrono::milliseconds;

// The pauses run 1, 2, 4, 8, 16, 32 and then 50 ms.
constexpr milliseconds kFirstPause{1};
constexpr milliseconds kLongestPause{50};

// Another program holds a conflicting lock, for now.
bool is_busy(int error) { return error == EAGAIN || error == EACCES || error == EINTR; }

}  // namespace

RecordLock::Result RecordLock::lock(int fd, off_t offset, off_t length, milliseconds wait) {
  release();
  fd_ = fd;
  offset_ = offset;
  length_ = length;
  command_ = F_OFD_SETLK;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  milliseconds pause = kFirstPause;
  for (;;) {
    const int error = set(F_WRLCK);
    if (error == 0) return Result::kLocked;
    const auto now = std::chrono::steady_clock::now();
    // Tested after the attempt, so a wait of zero still makes one request.
    if (!is_busy(error) || now >= deadline) {
      fd_ = -1;
      errno = error;
      return is_busy(error) ? Result::kBusy : Result::kUnsupported;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

void RecordLock::release() {
  if (fd_ < 0) return;
  set(F_UNLCK);
  fd_ = -1;
}

// One request; 0 or the error number. The first EINVAL for an OFD lock
// turns this lock into a classic one for good.
int RecordLock::set(short type) {
  struct flock region = {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = offset_;
  region.l_len = length_;
  const auto fault = type == F_UNLCK ? std::nullopt : platform_detail::take_lock_fault();
  if (!fault && ::fcntl(fd_, command_, &region) == 0) return 0;
  const int error = fault ? fault->error_number : errno;
  // The command changes before the retry, so this recurses at most once and the later unlock uses
  // the same kind of lock.
  if (error == EINVAL && command_ == F_OFD_SETLK) {
    command_ = F_SETLK;
    return set(type);
  }
  return error;
}

}  // namespace dosfile
