// The table of record-file handles, opening and closing. Record n is block
// n of the block file (format/rb_format.h lays out the header and blocks).
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "handle_table.h"
#include "recordfile/recordfile_internal.h"

lseq_t lsb[LSOPEN_MAX];

bool ls_valid(const lseq_t* lp) { return rb_is_entry(lsb, lp); }

bool ls_check_open(const lseq_t* lp) { return rb_check_open(lsb, lp, ls_isopen, LS_ENOTOPEN); }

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

// What a failed open gives back once the block file is open: the record
// image, then the block file.
void release_file(lseq_t* lp) {
  ls_free(lp);
  bclose(lp->bp);
}

}  // namespace

lseq_t* lsopen(const char* filename, const char* type) {
  lseq_t* lp = rb_claim_entry(lsb, ls_isopen, LS_ENOSLOT, mode_flags, filename, type);
  if (lp == nullptr) return nullptr;
  // Opened unbuffered with a provisional block size: the real one comes
  // from the header.
  lp->bp = bopen(filename, type, LS_HDRSIZE, 1, 0);
  if (lp->bp == nullptr) return rb_fail_open(lp, errno);
  if (ls_setup(lp) < 0) return rb_fail_open(lp, errno, release_file);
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
