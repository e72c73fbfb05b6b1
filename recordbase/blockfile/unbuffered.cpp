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

// Seeks to byte `offset` of block bn. The position is computed in 64 bits:
// hdrsize + (bn - 1) * blksize + offset cannot wrap for any 32-bit block
// number and size, and a position no file can reach reads as end of file.
int seek_to(const BLKFILE* bp, uint32_t bn, uint32_t offset) {
  uint64_t pos = offset;
  if (bn != 0) pos += bp->hdrsize + uint64_t{bn - 1} * bp->blksize;
  if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = B_EEOF;
    return -1;
  }
  return dosfile::seek(bp->fd, static_cast<off_t>(pos), SEEK_SET) < 0 ? -1 : 0;
}

// One read or write (transfer, the platform's) of bufsize bytes between buf
// and byte `offset` of block bn. A transfer that moves fewer bytes sets
// errno to short_error.
template <typename Buffer>
int transfer_at(BLKFILE* bp, uint32_t bn, uint32_t offset, Buffer buf, uint32_t bufsize,
                ssize_t (*transfer)(int, Buffer, size_t), int short_error) {
  if (seek_to(bp, bn, offset) < 0) return -1;
  const ssize_t n = transfer(bp->fd, buf, bufsize);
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
  // The platform's read fills the whole request from a regular file unless
  // the file ends first, so one read that comes back short means the end.
  return transfer_at(bp, bn, offset, buf, bufsize, dosfile::read, B_EEOF);
}

int b_uputf(BLKFILE* bp, uint32_t bn, uint32_t offset, const void* buf, uint32_t bufsize) {
  return transfer_at(bp, bn, offset, buf, bufsize, dosfile::write, B_EINTERNAL);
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
