// Encoding and decoding the index file's header and node blocks, and the
// node block's size.
#include <cassert>
#include <cstring>

#include "format/le_bytes.h"
#include "format/rb_format.h"

// Converts index headers and nodes between their in-memory structures and their file bytes.
// bt_blksize decides which order and key size are usable, and the node functions require a pair it
// accepts. Its sum is taken in 64 bits so that it cannot wrap before the 16-bit check; order 3
// with 8-byte keys gives 16 + 12 + 10 = 38.
uint32_t bt_blksize(int order, unsigned keysize) {
  if (order < 2) return 0;
  const uint64_t size = uint64_t(order - 1) * keysize + 4ull * uint64_t(order) + BTND_KEYS;
  return size > 0xFFFF ? 0 : static_cast<uint32_t>(size);
}

void bt_hdrdecode(const unsigned char* bytes, btheader_t* hdr) {
  hdr->flhead = rb_get32(bytes + BTHDR_FLHEAD);
  // A stored 0xFFFF becomes -1 here, an order for which bt_blksize gives 0.
  hdr->order = static_cast<int16_t>(rb_get16(bytes + BTHDR_ORDER));
  hdr->keysize = rb_get16(bytes + BTHDR_KEYSIZE);
  hdr->hdrflags = rb_get16(bytes + BTHDR_HDRFLAGS);
  hdr->root = rb_get32(bytes + BTHDR_ROOT);
  hdr->firstleaf = rb_get32(bytes + BTHDR_FIRSTLEAF);
  hdr->lastleaf = rb_get32(bytes + BTHDR_LASTLEAF);
  hdr->keycount = rb_get32(bytes + BTHDR_KEYCOUNT);
  hdr->height = rb_get32(bytes + BTHDR_HEIGHT);
}

void bt_hdrencode(const btheader_t* hdr, unsigned char* bytes) {
  rb_put32(bytes + BTHDR_FLHEAD, hdr->flhead);
  rb_put16(bytes + BTHDR_ORDER, static_cast<uint16_t>(hdr->order));
  rb_put16(bytes + BTHDR_KEYSIZE, hdr->keysize);
  rb_put16(bytes + BTHDR_HDRFLAGS, hdr->hdrflags);
  rb_put32(bytes + BTHDR_ROOT, hdr->root);
  rb_put32(bytes + BTHDR_FIRSTLEAF, hdr->firstleaf);
  rb_put32(bytes + BTHDR_LASTLEAF, hdr->lastleaf);
  rb_put32(bytes + BTHDR_KEYCOUNT, hdr->keycount);
  rb_put32(bytes + BTHDR_HEIGHT, hdr->height);
}

int16_t bt_ndnkeys(const unsigned char* block) {
  // A stored count above 32767 comes out negative, so a range check needs both ends.
  return static_cast<int16_t>(rb_get16(block + BTND_NKEYS));
}

void bt_nddecode(const unsigned char* block, int order, unsigned keysize, btnode_t* node) {
  assert(bt_blksize(order, keysize) != 0);  // the open refused an order or size that sizes no node
  node->left = rb_get32(block + BTND_LEFT);
  node->right = rb_get32(block + BTND_RIGHT);
  node->nkeys = bt_ndnkeys(block);
  // The length comes from order, not nkeys, so a bad count cannot change how much is copied;
  // node->keys must already have the room.
  std::memcpy(node->keys, block + BTND_KEYS, size_t(order - 1) * keysize);
  for (int c = 0; c < order; ++c)
    node->children[c] = rb_get32(block + bt_ndchildat(order, keysize, c));
}

void bt_ndencode(const btnode_t* node, int order, unsigned keysize, unsigned char* block) {
  assert(bt_blksize(order, keysize) != 0);
  rb_put32(block + BTND_LEFT, node->left);
  rb_put32(block + BTND_RIGHT, node->right);
  rb_put16(block + BTND_NKEYS, static_cast<uint16_t>(node->nkeys));
  // Unused slots are copied as they stand, so they must be zero in the node to be zero in the
  // block.
  std::memcpy(block + BTND_KEYS, node->keys, size_t(order - 1) * keysize);
  for (int c = 0; c < order; ++c)
    rb_put32(block + bt_ndchildat(order, keysize, c), node->children[c]);
}
