// Transfers straight between the file and the caller's memory.
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

#include "blockfile/blockfile_internal.h"
#include "blockfile/rb_hooks.h"
#include "dosfile.h"

namespace {

unsigned open_mode(const char* type) {
  if (std::strcmp(type, "r") == 0) return dosfile::kReadOnly;
  if (std::strcmp(type, "r+") == 0) return dosfile::kReadWrite;
  if (std::strcmp(type, "c") == 0) return dosfile::kReadWrite | dosfile::kCreate | dosfile::kExclusive;
  return dosfile::kReadWrite | dosfile::kCreate | dosfile::kTruncate;  // "w+", checked by bopen
}

// The file position of byte `offset` of block bn, or -1 with errno set.
// It is computed in 64 bits: hdrsize + (bn - 1) * blksize + offset cannot
// wrap for any 32-bit block number and size, and a position no file can
// reach reads as end of file.
off_t position_of(const BLKFILE* bp, uint32_t bn, uint32_t offset) {
  uint64_t pos = offset;
  if (bn != 0) pos += bp->hdrsize + uint64_t{bn - 1} * bp->blksize;
  if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = B_EEOF;
    return -1;
  }
  return static_cast<off_t>(pos);
}

// Whether one transfer moved all `bufsize` bytes: 0, else -1 with errno
// set to short_error for a short one.
int whole(ssize_t n, uint32_t bufsize, int short_error) {
  if (n < 0) return -1;
  if (static_cast<size_t>(n) != bufsize) {
    errno = short_error;
    return -1;
  }
  return 0;
}

}  // namespace

int b_uopen(BLKFILE* bp, const char* filename, const char* type) {
  int fd = dosfile::open(filename, open_mode(type), 0666);
  if (fd < 0) return -1;
  bp->fd = fd;
  return 0;
}

int b_uclose(BLKFILE* bp) { return dosfile::close(bp->fd) < 0 ? -1 : 0; }

int b_ugetf(BLKFILE* bp, uint32_t bn, uint32_t offset, void* buf, uint32_t bufsize) {
#ifdef VPL_TEST_HOOKS
  rb_hook_count_file_read();
#endif
  const off_t pos = position_of(bp, bn, offset);
  if (pos < 0) return -1;
  // A read at the position, not a seek and a read: one system call a
  // block. The platform's read fills the whole request from a regular file
  // unless the file ends first, so one read that comes back short means
  // the end.
  return whole(dosfile::read_at(bp->fd, buf, bufsize, pos), bufsize, B_EEOF);
}

int b_uputf(BLKFILE* bp, uint32_t bn, uint32_t offset, const void* buf, uint32_t bufsize) {
  const off_t pos = position_of(bp, bn, offset);
  if (pos < 0 || dosfile::seek(bp->fd, pos, SEEK_SET) < 0) return -1;
  return whole(dosfile::write(bp->fd, buf, bufsize), bufsize, B_EINTERNAL);
}

int b_uendblk(BLKFILE* bp, uint32_t* endblkp) {
  off_t length = dosfile::seek(bp->fd, 0, SEEK_END);
  if (length < 0) return -1;
  uint64_t len = static_cast<uint64_t>(length);
  if (len < bp->hdrsize) {
    *endblkp = 0;
    return 0;
  }
  // Block numbers are 32 bits: blocks past the largest number do not exist
  // for this handle, however long the file.
  uint64_t end = (len - bp->hdrsize) / bp->blksize + 1;
  *endblkp = end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
  return 0;
}
