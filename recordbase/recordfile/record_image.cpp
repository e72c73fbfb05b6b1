// Record images: a record's two link words and its recsize data bytes.
// The data buffer is always hdr.recsize bytes, the size the file had when
// it was opened (a lock refuses a header whose record size has changed).
#include <cerrno>
#include <cstring>

#include "blockfile/rb_hooks.h"
#include "recordfile/recordfile_internal.h"

namespace {

lsrec_t* ls_rcalloc(const lseq_t* lp) {
  auto* rec = static_cast<lsrec_t*>(rb_alloc(sizeof(lsrec_t)));
  if (rec == nullptr) return nullptr;
  rec->recbuf = rb_alloc(lp->hdr.recsize);
  if (rec->recbuf == nullptr) {
    rb_free(rec);
    errno = ENOMEM;
    return nullptr;
  }
  return rec;
}

void ls_rcfree(lsrec_t* lsrp) {
  if (lsrp == nullptr) return;
  rb_free(lsrp->recbuf);
  rb_free(lsrp);
}

}  // namespace

void ls_rcinit(const lseq_t* lp, lsrec_t* lsrp) {
  lsrp->links[0] = 0;
  lsrp->links[1] = 0;
  std::memset(lsrp->recbuf, 0, lp->hdr.recsize);
}

int ls_alloc(lseq_t* lp) {
  lp->currec = ls_rcalloc(lp);
  return lp->currec == nullptr ? -1 : 0;
}

void ls_free(lseq_t* lp) {
  ls_rcfree(lp->currec);
  lp->currec = nullptr;
}

int ls_rcget(lseq_t* lp, uint32_t lsrpos, lsrec_t* lsrp) {
  auto* block = static_cast<unsigned char*>(rb_alloc(ls_blksize(lp->hdr.recsize)));
  if (block == nullptr) return -1;
  if (bgetb(lp->bp, lsrpos, block) < 0) {
    int error = errno;
    rb_free(block);
    errno = error;
    return -1;
  }
  ls_rcdecode(block, lp->hdr.recsize, lsrp);
  rb_free(block);
  return 0;
}
