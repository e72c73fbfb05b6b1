// The index header: decoding it and judging the height it claims.
//
// Header, 30 bytes: flhead (u32, the block file's), order (i16), keysize
// (u16), hdrflags (u16), root, firstleaf, lastleaf, keycount, height (u32).
#include "blockfile/le_bytes.h"
#include "btree/btree_internal.h"

void bt_hdrdecode(const unsigned char* bytes, btheader_t* hdr) {
  hdr->flhead = rb_get32(bytes);
  hdr->order = static_cast<int16_t>(rb_get16(bytes + 4));
  hdr->keysize = rb_get16(bytes + 6);
  hdr->hdrflags = rb_get16(bytes + 8);
  hdr->root = rb_get32(bytes + 10);
  hdr->firstleaf = rb_get32(bytes + 14);
  hdr->lastleaf = rb_get32(bytes + 18);
  hdr->keycount = rb_get32(bytes + 22);
  hdr->height = rb_get32(bytes + 26);
}

// The block file counts its end in blocks of its current size (1 byte while
// btopen has not yet set the node size, B afterwards); either way
// (endblk - 1) * blksize is the number of bytes after the header, rounded
// down to whole blocks of that size.
bool bt_hfits(const btree_t* btp, uint32_t height) {
  const BLKFILE* bp = btp->bp;
  const uint32_t node_size = bt_blksize(btp->hdr.order, btp->hdr.keysize);
  if (node_size == 0 || bp->endblk == 0) return height == 0;
  const uint64_t bytes = uint64_t(bp->endblk - 1) * bp->blksize;
  return height <= bytes / node_size;
}
