// Locking a record base: the record file and every index, in a fixed order.
#include <cerrno>

#include "base/cb_internal.h"

namespace {

constexpr int kAttempts = 100;

// 0 when the record base may take `ltype`, else the code to fail with.
int check_lock_type(const cbase_t* cbp, int ltype) {
  switch (ltype) {
    case LK_UNLOCK:
      return 0;
    case LK_READ:
    case LK_READ_ALT:
      return (cbp->flags & CB_READ) ? 0 : CB_ENOTOPEN;
    case LK_WRITE:
    case LK_WRITE_ALT:
      return (cbp->flags & CB_WRITE) ? 0 : CB_ENOTOPEN;
    default:
      return EINVAL;
  }
}

// A lock needs every part; a part already closed by a failed cbclose is
// skipped by an unlock and refuses a lock.
bool all_parts_open(const cbase_t* cbp) {
  if (cbp->recfile == nullptr) return false;
  for (int i = 0; i < cbp->nfields; ++i)
    if (cb_iskey(cbp->fields[i]) && cbp->indexes[i] == nullptr) return false;
  return true;
}

// The failure of a part's lock, reported as the record base's own when it
// is the mark of an inconsistent file.
int fail_part() {
  if (errno == LS_ECORRUPT || errno == BT_ECORRUPT) errno = CB_ECORRUPT;
  return -1;
}

int unlock_parts(cbase_t* cbp) {
  for (int i = cbp->nfields - 1; i >= 0; --i)
    if (cbp->indexes[i] != nullptr && btlock(cbp->indexes[i], LK_UNLOCK) < 0) return fail_part();
  if (cbp->recfile != nullptr && lslock(cbp->recfile, LK_UNLOCK) < 0) return fail_part();
  return 0;
}

int lock_parts(cbase_t* cbp, int ltype) {
  if (lslock(cbp->recfile, ltype) < 0) return fail_part();
  for (int i = 0; i < cbp->nfields; ++i)
    if (cbp->indexes[i] != nullptr && btlock(cbp->indexes[i], ltype) < 0) return fail_part();
  return 0;
}

}  // namespace

// A failure part-way leaves the parts before it in their new state and
// flags in the old one; the caller unlocks or closes.
int cblock(cbase_t* cbp, int ltype) {
  if (!cb_check_open(cbp)) return -1;
  int error = check_lock_type(cbp, ltype);
  if (error == 0 && ltype != LK_UNLOCK && !all_parts_open(cbp)) error = CB_ENOTOPEN;
  if (error != 0) {
    errno = error;
    return -1;
  }
  if ((ltype == LK_UNLOCK ? unlock_parts(cbp) : lock_parts(cbp, ltype)) < 0) return -1;

  cbp->flags &= static_cast<uint16_t>(~(CB_RDLOCKED | CB_WRLOCKED));
  if (ltype == LK_READ || ltype == LK_READ_ALT) cbp->flags |= CB_RDLOCKED;
  if (ltype == LK_WRITE || ltype == LK_WRITE_ALT) cbp->flags |= CB_RDLOCKED | CB_WRLOCKED;
  errno = 0;
  return 0;
}

// No lock of this library waits for another program, so in practice the
// first attempt decides; the retries keep a busy lock (code -1) from
// failing the caller at once.
int rdlock(cbase_t* cbp, int ltype) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (cblock(cbp, ltype) == 0) return 0;
    if (errno != -1) return -1;
  }
  errno = -1;
  return -1;
}
