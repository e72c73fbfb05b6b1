// The table of record-file handles, opening and closing. Record n is block
// n of the block file (format/rb_format.h lays out the header and blocks).
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "recordfile/recordfile_internal.h"

lseq_t lsb[LSOPEN_MAX];

bool ls_valid(const lseq_t* lp) {
  auto addr = reinterpret_cast<uintptr_t>(lp);
  auto first = reinterpret_cast<uintptr_t>(&lsb[0]);
  if (addr < first) return false;
  uintptr_t distance = addr - first;
  return distance % sizeof(lseq_t) == 0 && distance / sizeof(lseq_t) < LSOPEN_MAX;
}

bool ls_check_open(const lseq_t* lp) {
  if (!ls_valid(lp)) {
    errno = EINVAL;
    return false;
  }
  if (!ls_isopen(lp)) {
    errno = LS_ENOTOPEN;
    return false;
  }
  return true;
}

int ls_readhdr(lseq_t* lp, lshdr_t* hdr) {
  unsigned char image[LS_HDRSIZE];
  if (bgeth(lp->bp, image) < 0) return -1;
  ls_hdrdecode(image, hdr);
  return 0;
}

namespace {

uint16_t mode_flags(const char* type) {
  if (std::strcmp(type, "r") == 0) return LS_READ;
  if (std::strcmp(type, "r+") == 0) return LS_READ | LS_WRITE;
  return 0;
}

lseq_t* free_entry() {
  for (lseq_t& entry : lsb)
    if (!ls_isopen(&entry)) return &entry;
  return nullptr;
}

// Reads the header, allocates the record image and gives the block file
// its real block size and five buffers. On failure the caller undoes it.
int ls_setup(lseq_t* lp) {
  if (ls_readhdr(lp, &lp->hdr) < 0) return -1;
  if ((lp->hdr.hdrflags & LSH_CORRUPT) != 0) {
    errno = LS_ECORRUPT;
    return -1;
  }
  lp->curpos = 0;
  if (ls_alloc(lp) < 0) return -1;
  return bsetvbuf(lp->bp, nullptr, ls_blksize(lp->hdr.recsize), 5);
}

}  // namespace

lseq_t* lsopen(const char* filename, const char* type) {
  if (filename == nullptr || type == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  lseq_t* lp = free_entry();
  if (lp == nullptr) {
    errno = LS_ENOSLOT;
    return nullptr;
  }
  uint16_t flags = mode_flags(type);
  if (flags == 0) {
    errno = EINVAL;
    return nullptr;
  }
  // Opened unbuffered with a provisional block size: the real one comes
  // from the header.
  lp->bp = bopen(filename, type, LS_HDRSIZE, 1, 0);
  if (lp->bp == nullptr) {
    *lp = lseq_t{};
    return nullptr;
  }
  lp->flags = flags;
  if (ls_setup(lp) < 0) {
    int error = errno;
    ls_free(lp);
    bclose(lp->bp);
    *lp = lseq_t{};
    errno = error;
    return nullptr;
  }
  errno = 0;
  return lp;
}

int lsclose(lseq_t* lp) {
  if (!ls_check_open(lp)) return -1;
  // The block file is closed before the record image is freed, so that a
  // failed close leaves a whole handle behind rather than one without its
  // image.
  if (lslock(lp, LK_UNLOCK) < 0 || bclose(lp->bp) < 0) return -1;
  ls_free(lp);
  *lp = lseq_t{};
  errno = 0;
  return 0;
}
