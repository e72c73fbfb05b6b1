// Record-file locks and the cursor.
#include <cerrno>

#include "recordfile/recordfile_internal.h"

namespace {

int fail(int code) {
  errno = code;
  return -1;
}

// Re-reads the header on the step from unlocked to locked. A file marked
// inconsistent fails the lock; so does one whose record size is no longer
// the one the handle was opened with, since the handle's buffers and record
// image are laid out for that size. In that case the header image is left
// as it was.
int refresh_header(lseq_t* lp) {
  lshdr_t fresh;
  if (ls_readhdr(lp, &fresh) < 0) return -1;
  if (fresh.recsize != lp->hdr.recsize) return fail(LS_ECORRUPT);
  lp->hdr = fresh;
  if ((lp->hdr.hdrflags & LSH_CORRUPT) != 0) return fail(LS_ECORRUPT);
  return 0;
}

}  // namespace

int lslock(lseq_t* lp, int ltype) {
  if (!ls_check_open(lp)) return -1;
  switch (ltype) {
    case LK_UNLOCK: lp->curpos = 0; break;
    case LK_READ:
    case LK_READ_ALT:
      if ((lp->flags & LS_READ) == 0) return fail(LS_ENOTOPEN);
      break;
    case LK_WRITE:
    case LK_WRITE_ALT:
      if ((lp->flags & LS_WRITE) == 0) return fail(LS_ENOTOPEN);
      break;
    default: return fail(EINVAL);
  }
  if (lockb(lp->bp, ltype) < 0) return -1;
  constexpr int lock_bits = LS_RDLOCKED | LS_WRLOCKED;
  bool was_locked = (lp->flags & lock_bits) != 0;
  if (ltype != LK_UNLOCK && !was_locked && refresh_header(lp) < 0) return -1;
  int held = 0;
  if (ltype == LK_READ || ltype == LK_READ_ALT) held = LS_RDLOCKED;
  if (ltype == LK_WRITE || ltype == LK_WRITE_ALT) held = lock_bits;
  lp->flags = static_cast<uint16_t>((lp->flags & ~lock_bits) | held);
  errno = 0;
  return 0;
}

int lssetcur(lseq_t* lp, const uint32_t* lsrposp) {
  if (!ls_valid(lp) || !ls_isopen(lp)) return fail(EINVAL);
  if ((lp->flags & (LS_RDLOCKED | LS_WRLOCKED)) == 0) return fail(LS_ENOLOCK);
  lp->curpos = lsrposp == nullptr ? 0 : *lsrposp;
  if (lp->curpos == 0)
    ls_rcinit(lp, lp->currec);
  else if (ls_rcget(lp, lp->curpos, lp->currec) < 0)
    return -1;
  errno = 0;
  return 0;
}
