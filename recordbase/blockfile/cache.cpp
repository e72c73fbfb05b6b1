// The buffer cache: one header buffer (entry 0) and bufcnt block buffers
// (entries 1..bufcnt) chained in recency order from lru to mru. Storage is
// one area: the header buffer at offset 0, then block buffer i at
// hdrsize + (i - 1) * blksize.
#include <cassert>
#include <cerrno>
#include <cstring>

#include "blockfile/blockfile_internal.h"
#include "blockfile/rb_hooks.h"

namespace {

size_t storage_size(const BLKFILE* bp) { return bp->hdrsize + size_t{bp->bufcnt} * bp->blksize; }

size_t buffer_size(const BLKFILE* bp, uint16_t i) { return i == 0 ? bp->hdrsize : bp->blksize; }

int fail(int code) {
  errno = code;
  return -1;
}

// A handle whose new buffers could not be set up is left unbuffered, so
// the bclose that follows finds nothing to write back or free. errno keeps
// the failure's code.
int unbuffered_after_failure(BLKFILE* bp) {
  bp->bufcnt = 0;
  bp->flags = static_cast<uint16_t>(bp->flags & ~BF_USERBUF);
  return -1;
}

}  // namespace

unsigned char* b_bufaddr(BLKFILE* bp, uint16_t i) {
  assert(i <= bp->bufcnt);
  auto* mem = static_cast<unsigned char*>(bp->bufmem);
  return i == 0 ? mem : mem + bp->hdrsize + size_t{i - 1u} * bp->blksize;
}

int b_alloc(BLKFILE* bp) {
  if (bp->bufcnt == 0) return 0;
  bp->buflist = static_cast<bufent_t*>(rb_alloc((size_t{bp->bufcnt} + 1) * sizeof(bufent_t)));
  if (bp->buflist == nullptr) return -1;
  if ((bp->flags & BF_USERBUF) == 0) {
    bp->bufmem = rb_alloc(storage_size(bp));
    if (bp->bufmem == nullptr) {
      rb_free(bp->buflist);
      bp->buflist = nullptr;
      return -1;
    }
  }
  return 0;
}

void b_free(BLKFILE* bp) {
  if ((bp->flags & BF_USERBUF) == 0) rb_free(bp->bufmem);
  bp->bufmem = nullptr;
  rb_free(bp->buflist);
  bp->buflist = nullptr;
}

void b_initlist(BLKFILE* bp) {
  bp->mru = 0;
  bp->lru = 0;
  if (bp->bufcnt == 0) return;
  bp->mru = bp->bufcnt;
  bp->lru = 1;
  for (uint16_t i = 1; i <= bp->bufcnt; ++i)
    bp->buflist[i] = bufent_t{0, 0, static_cast<uint16_t>(i == bp->bufcnt ? 0 : i + 1),
                              static_cast<uint16_t>(i - 1)};
  bp->buflist[0] = bufent_t{};
  std::memset(bp->bufmem, 0, storage_size(bp));
}

int b_get(BLKFILE* bp, uint16_t i) {
  bufent_t& entry = bp->buflist[i];
  if (b_ugetf(bp, entry.blkno, 0, b_bufaddr(bp, i), static_cast<uint32_t>(buffer_size(bp, i))) < 0)
    return -1;
  entry.flags = BUF_VALID;
  return 0;
}

int b_put(BLKFILE* bp, uint16_t i) {
  bufent_t& entry = bp->buflist[i];
  if ((entry.flags & BUF_DIRTY) == 0) return 0;
  if ((entry.flags & BUF_VALID) == 0) return fail(B_EINTERNAL);
  if (b_uputf(bp, entry.blkno, 0, b_bufaddr(bp, i), static_cast<uint32_t>(buffer_size(bp, i))) < 0)
    return -1;
  entry.flags = BUF_VALID;
  return 0;
}

int b_mkmru(BLKFILE* bp, uint16_t i) {
  bufent_t* list = bp->buflist;
  uint16_t n = list[i].newer;
  uint16_t o = list[i].older;
  if (n > bp->bufcnt || o > bp->bufcnt) return fail(B_EINTERNAL);
  if (n == 0) return 0;
  list[n].older = o;
  if (o != 0)
    list[o].newer = n;
  else
    bp->lru = n;
  list[i].newer = 0;
  list[i].older = bp->mru;
  list[bp->mru].newer = i;
  bp->mru = i;
  return 0;
}

int b_cachedgeth(BLKFILE* bp, uint32_t offset, void* buf, uint32_t bufsize) {
  assert(uint64_t{offset} + bufsize <= bp->hdrsize);  // checked by the read that asks
  bufent_t& header = bp->buflist[0];
  if ((header.flags & BUF_VALID) == 0) {
    header.blkno = 0;
    if (b_get(bp, 0) < 0) return -1;
  }
  std::memcpy(buf, b_bufaddr(bp, 0) + offset, bufsize);
  return 0;
}

int b_cachedgetb(BLKFILE* bp, uint32_t bn, uint32_t offset, void* buf, uint32_t bufsize) {
  assert(uint64_t{offset} + bufsize <= bp->blksize && bn != 0);  // checked by the read that asks
  uint16_t i = 1;
  while (i <= bp->bufcnt && !(bp->buflist[i].blkno == bn && (bp->buflist[i].flags & BUF_VALID) != 0))
    ++i;
  if (i > bp->bufcnt) {
    // Miss: the least recently used buffer is written back if need be and
    // reloaded. After a failed load it stays free, so its stale bytes are
    // never taken for block bn.
    i = bp->lru;
    if (i == 0 || i > bp->bufcnt) return fail(B_EINTERNAL);
    if (b_put(bp, i) < 0) return -1;
    bp->buflist[i].flags = 0;
    bp->buflist[i].blkno = bn;
    if (b_get(bp, i) < 0) return -1;
  }
  std::memcpy(buf, b_bufaddr(bp, i) + offset, bufsize);
  return b_mkmru(bp, i);
}

int bsync(BLKFILE* bp) {
  if (!b_check_open(bp)) return -1;
  if ((bp->flags & BF_WRITE) != 0 && bp->bufcnt > 0) {
    // Blocks first, the header last, so that a header never describes
    // blocks that have not reached the file.
    for (uint16_t i = 1; i <= bp->bufcnt; ++i)
      if (b_put(bp, i) < 0) return -1;
    if (b_put(bp, 0) < 0) return -1;
  }
  errno = 0;
  return 0;
}

int bflush(BLKFILE* bp) {
  if (!b_check_open(bp)) return -1;
  if ((bp->flags & BF_WRITE) != 0 && bp->bufcnt > 0) {
    if (bsync(bp) < 0) return -1;
    b_initlist(bp);
  }
  errno = 0;
  return 0;
}

int bsetvbuf(BLKFILE* bp, void* buf, uint32_t blksize, uint16_t bufcnt) {
  if (blksize == 0) return fail(EINVAL);
  if (!b_check_open(bp)) return -1;
  if (bsync(bp) < 0) return -1;
  b_free(bp);
  bp->flags = static_cast<uint16_t>(bp->flags & ~BF_USERBUF);
  bp->blksize = blksize;
  bp->bufcnt = bufcnt;
  bp->endblk = 0;
  bp->mru = 0;
  bp->lru = 0;
  if (b_uendblk(bp, &bp->endblk) < 0) return unbuffered_after_failure(bp);
  if (bufcnt > 0) {
    if (buf != nullptr) bp->flags |= BF_USERBUF;
    if (b_alloc(bp) < 0) return unbuffered_after_failure(bp);
    if (buf != nullptr) bp->bufmem = buf;
    b_initlist(bp);
  }
  errno = 0;
  return 0;
}
