// The block-level lock: no operating-system lock is taken. Locking brings
// the handle's end of file up to date; unlocking writes back and, for a
// writable handle, forgets the cached buffers.
#include <cerrno>

#include "blockfile/blockfile_internal.h"

namespace {

// The access bit a lock type needs, 0 for the unlock, -1 for no lock type.
int needed_access(int ltype) {
  switch (ltype) {
    case LK_UNLOCK: return 0;
    case LK_READ:
    case LK_READ_ALT: return BF_READ;
    case LK_WRITE:
    case LK_WRITE_ALT: return BF_WRITE;
    default: return -1;
  }
}

}  // namespace

int lockb(BLKFILE* bp, int ltype) {
  if (!b_check_open(bp)) return -1;
  int access = needed_access(ltype);
  if (access < 0) {
    errno = EINVAL;
    return -1;
  }
  if (access == 0) return bflush(bp);
  if ((bp->flags & access) == 0) {
    errno = B_ENOTOPEN;
    return -1;
  }
  if (b_uendblk(bp, &bp->endblk) < 0) return -1;
  errno = 0;
  return 0;
}
