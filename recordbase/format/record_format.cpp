// Encoding and decoding the record file's header and record blocks.
#include <cstring>

#include "format/le_bytes.h"
#include "format/rb_format.h"

// Converts record file headers and record blocks to and from their file bytes. The list words
// travel through the header as raw bytes: decoding and encoding copy them untouched, and only
// ls_hdrsetlist gives them values, which a writer does before encoding.
void ls_hdrdecode(const unsigned char* bytes, lshdr_t* hdr) {
  hdr->flhead = rb_get32(bytes + LSHDR_FLHEAD);
  hdr->recsize = rb_get16(bytes + LSHDR_RECSIZE);
  hdr->hdrflags = rb_get16(bytes + LSHDR_HDRFLAGS);
  std::memcpy(hdr->reserved, bytes + LSHDR_FIRST, sizeof hdr->reserved);
}

void ls_hdrencode(const lshdr_t* hdr, unsigned char* bytes) {
  rb_put32(bytes + LSHDR_FLHEAD, hdr->flhead);
  rb_put16(bytes + LSHDR_RECSIZE, hdr->recsize);
  rb_put16(bytes + LSHDR_HDRFLAGS, hdr->hdrflags);
  std::memcpy(bytes + LSHDR_FIRST, hdr->reserved, sizeof hdr->reserved);
}

namespace {

// reserved holds the header's bytes from LSHDR_FIRST on.
unsigned char* writer_word(lshdr_t* hdr, uint16_t offset) {
  // For LSHDR_LAST this is 12 - 8 = 4 bytes into reserved.
  return hdr->reserved + (offset - LSHDR_FIRST);
}

}  // namespace

void ls_hdrsetlist(lshdr_t* hdr, uint32_t first, uint32_t last, uint32_t count) {
  // Stored little-endian at once, because ls_hdrencode copies these bytes without converting them.
  rb_put32(writer_word(hdr, LSHDR_FIRST), first);
  rb_put32(writer_word(hdr, LSHDR_LAST), last);
  rb_put32(writer_word(hdr, LSHDR_COUNT), count);
}

void ls_rcdecode(const unsigned char* block, uint16_t recsize, lsrec_t* rec) {
  rec->links[0] = rb_get32(block + LSREC_NEXT);
  rec->links[1] = rb_get32(block + LSREC_PREV);
  // The block does not record its data length, so recsize must match the file's header and recbuf
  // must have room for it.
  std::memcpy(rec->recbuf, block + LSREC_DATA, recsize);
}

void ls_rcencode(const lsrec_t* rec, uint16_t recsize, unsigned char* block) {
  rb_put32(block + LSREC_NEXT, rec->links[0]);
  rb_put32(block + LSREC_PREV, rec->links[1]);
  std::memcpy(block + LSREC_DATA, rec->recbuf, recsize);
}
