// The table of block-file handles, opening and closing.
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "blockfile/blockfile_internal.h"
#include "handle_table.h"

BLKFILE biob[BOPEN_MAX];

bool b_valid(const BLKFILE* bp) { return rb_is_entry(biob, bp); }

bool b_check_open(const BLKFILE* bp) { return rb_check_open(biob, bp, b_isopen, B_ENOTOPEN); }

namespace {

// The access bits of a mode string, or 0 for a string that is not a mode.
uint16_t mode_flags(const char* type) {
  if (std::strcmp(type, "r") == 0) return BF_READ;
  if (std::strcmp(type, "r+") == 0 || std::strcmp(type, "c") == 0 || std::strcmp(type, "w+") == 0)
    return BF_READ | BF_WRITE;
  return 0;
}

// Gives the entry its sizes, end of file and buffers; on failure frees what
// it allocated and leaves the file open for the caller to close.
int b_setup(BLKFILE* bp, uint16_t hdrsize, uint32_t blksize, uint16_t bufcnt) {
  bp->hdrsize = hdrsize;
  bp->blksize = blksize;
  bp->bufcnt = bufcnt;
  bp->endblk = 0;
  bp->mru = 0;
  bp->lru = 0;
  bp->buflist = nullptr;
  bp->bufmem = nullptr;
  if (b_uendblk(bp, &bp->endblk) < 0 || b_alloc(bp) < 0) return -1;
  b_initlist(bp);
  return 0;
}

// What a failed open gives back once the file is open: its buffers, then
// the file.
void release_file(BLKFILE* bp) {
  b_free(bp);
  b_uclose(bp);
}

}  // namespace

BLKFILE* bopen(const char* filename, const char* type, uint16_t hdrsize, uint32_t blksize,
               uint16_t bufcnt) {
  if (blksize == 0) {
    errno = EINVAL;
    return nullptr;
  }
  BLKFILE* bp = rb_claim_entry(biob, b_isopen, B_ENOSLOT, mode_flags, filename, type);
  if (bp == nullptr) return nullptr;
  if (b_uopen(bp, filename, type) < 0) return rb_fail_open(bp, errno);
  if (b_setup(bp, hdrsize, blksize, bufcnt) < 0) return rb_fail_open(bp, errno, release_file);
  errno = 0;
  return bp;
}

int bclose(BLKFILE* bp) {
  if (!b_check_open(bp)) return -1;
  if (bsync(bp) < 0 || b_uclose(bp) < 0) return -1;
  b_free(bp);
  *bp = BLKFILE{};
  errno = 0;
  return 0;
}
