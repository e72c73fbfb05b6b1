// Reading the header and blocks, through the cache when the handle has one.
#include <cerrno>
#include <cstdint>

#include "blockfile/blockfile_internal.h"

namespace {

// The checks shared by every read, in their order: a handle of the table
// and a buffer to fill, then read access.
int check_read(const BLKFILE* bp, const void* buf, uint32_t bufsize) {
  if (!b_valid(bp) || buf == nullptr || bufsize == 0) {
    errno = EINVAL;
    return -1;
  }
  if ((bp->flags & BF_READ) == 0) {
    errno = B_ENOTOPEN;
    return -1;
  }
  return 0;
}

int read_header(BLKFILE* bp, uint32_t offset, void* buf, uint32_t bufsize) {
  if (check_read(bp, buf, bufsize) < 0) return -1;
  if (offset + bufsize > bp->hdrsize) {
    errno = EINVAL;
    return -1;
  }
  if (bp->endblk == 0) {
    errno = B_EEOF;
    return -1;
  }
  int rc = bp->bufcnt == 0 ? b_ugetf(bp, 0, offset, buf, bufsize)
                           : b_cachedgeth(bp, offset, buf, bufsize);
  if (rc < 0) return -1;
  errno = 0;
  return 0;
}

int read_block(BLKFILE* bp, uint32_t bn, uint32_t offset, void* buf, uint32_t bufsize) {
  if (bn == 0) {
    errno = EINVAL;
    return -1;
  }
  if (check_read(bp, buf, bufsize) < 0) return -1;
  if (uint64_t{offset} + bufsize > bp->blksize) {
    errno = B_EBOUND;
    return -1;
  }
  if (bn >= bp->endblk) {
    errno = B_EEOF;
    return -1;
  }
  int rc = bp->bufcnt == 0 ? b_ugetf(bp, bn, offset, buf, bufsize)
                           : b_cachedgetb(bp, bn, offset, buf, bufsize);
  if (rc < 0) return -1;
  errno = 0;
  return 0;
}

}  // namespace

int bgethf(BLKFILE* bp, uint16_t offset, void* buf, uint16_t bufsize) {
  return read_header(bp, offset, buf, bufsize);
}

// The whole-header and whole-block reads take their size from the handle,
// so the handle, the buffer and the access are checked first: a free entry
// reports that it is not open rather than that its size is zero.
int bgeth(BLKFILE* bp, void* buf) {
  if (check_read(bp, buf, 1) < 0) return -1;
  return read_header(bp, 0, buf, bp->hdrsize);
}

int bgetbf(BLKFILE* bp, uint32_t bn, uint16_t offset, void* buf, uint16_t bufsize) {
  return read_block(bp, bn, offset, buf, bufsize);
}

int bgetb(BLKFILE* bp, uint32_t bn, void* buf) {
  if (bn == 0) {
    errno = EINVAL;
    return -1;
  }
  if (check_read(bp, buf, 1) < 0) return -1;
  return read_block(bp, bn, 0, buf, bp->blksize);
}
