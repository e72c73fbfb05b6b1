// Locking a B-tree handle: the block file first, then the handle's header
// copy (re-read on the step from unlocked to locked) and lock bits.
#include <cerrno>

#include "blockfile/rb_hooks.h"
#include "btree/btree_internal.h"

namespace {

// 0 when the handle may take `ltype`, else the code to fail with. An unlock
// drops the cursor at once, before anything else can fail.
int check_lock_type(btree_t* btp, int ltype) {
  switch (ltype) {
    case LK_UNLOCK:
      btp->curblk = 0;
      btp->curkey = 0;
      return 0;
    case LK_READ:
    case LK_READ_ALT:
      if (!(btp->flags & BT_READ)) return BT_ENOTOPEN;
      break;
    case LK_WRITE:
    case LK_WRITE_ALT:
      if (!(btp->flags & BT_WRITE)) return BT_ENOTOPEN;
      break;
    default:
      return EINVAL;
  }
  // Released by a btclose whose block file would not close.
  return btp->curnode == nullptr ? BT_ENOTOPEN : 0;
}

}  // namespace

// The header is re-read only here. Its order and key size fix the node size
// the block file and curnode were sized for at open, so a file that changed
// them, or that claims more levels than it has blocks, is refused with the
// old header kept.
int resync(btree_t* btp) {
  unsigned char bytes[BT_HDRSIZE];
  if (bgeth(btp->bp, bytes) < 0) return -1;
  btheader_t hdr;
  bt_hdrdecode(bytes, &hdr);
  if (hdr.hdrflags & BTH_CORRUPT) {
    errno = BT_ECORRUPT;
    return -1;
  }
  if (hdr.order != btp->hdr.order || hdr.keysize != btp->hdr.keysize ||
      !bt_hfits(btp, hdr.height)) {
    errno = BT_EINTERNAL;
    return -1;
  }
  if (hdr.height != btp->hdr.height) {
    auto* path = static_cast<btpath_t*>(rb_alloc((size_t{hdr.height} + 1) * sizeof(btpath_t)));
    if (path == nullptr) return -1;
    rb_free(btp->path);
    btp->path = path;  // zeroed, so its last entry is {0, 0}
  }
  btp->hdr = hdr;
  return 0;
}

int btlock(btree_t* btp, int ltype) {
  if (!bt_check_open(btp)) return -1;
  if (const int error = check_lock_type(btp, ltype); error != 0) {
    errno = error;
    return -1;
  }
  if (lockb(btp->bp, ltype) < 0) return -1;

  const bool was_locked = (btp->flags & (BT_RDLOCKED | BT_WRLOCKED)) != 0;
  if (ltype != LK_UNLOCK && !was_locked && resync(btp) < 0) return -1;
  btp->flags &= static_cast<uint16_t>(~(BT_RDLOCKED | BT_WRLOCKED));
  if (ltype == LK_READ || ltype == LK_READ_ALT) btp->flags |= BT_RDLOCKED;
  if (ltype == LK_WRITE || ltype == LK_WRITE_ALT) btp->flags |= BT_RDLOCKED | BT_WRLOCKED;
  errno = 0;
  return 0;
}
