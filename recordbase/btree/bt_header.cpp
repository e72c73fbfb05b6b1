// The index header: judging the height it claims against the file's size.
#include "btree/btree_internal.h"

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
