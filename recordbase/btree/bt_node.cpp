// Tree nodes: allocation, reading a node block, searching one node. The
// node block is laid out in format/rb_format.h; the in-memory node has one
// key slot and one child slot more than the block, which reading never
// fills.
#include <cassert>
#include <cerrno>
#include <cstring>

#include "blockfile/rb_hooks.h"
#include "btree/btree_internal.h"

namespace {

size_t key_bytes(const btree_t* btp) { return size_t(btp->hdr.order) * btp->hdr.keysize; }
size_t child_count(const btree_t* btp) { return size_t(btp->hdr.order) + 1; }

}  // namespace

int bt_keyorder(const btree_t* btp, const unsigned char* node_key, const unsigned char* key) {
  for (int16_t f = 0; f < btp->nfields; ++f) {
    const btfield_t& field = btp->fields[f];
    const int r = field.cmp(node_key + field.offset, key + field.offset, field.len);
    if (r == 0) continue;
    // Normalised before any sign change: a difference may be INT_MIN.
    const int ascending = r < 0 ? -1 : 1;
    return (field.flags & BTF_DESC) ? -ascending : ascending;
  }
  return 0;
}

btnode_t* bt_ndalloc(const btree_t* btp) {
  auto* node = static_cast<btnode_t*>(rb_alloc(sizeof(btnode_t)));
  if (node == nullptr) return nullptr;
  node->keys = static_cast<unsigned char*>(rb_alloc(key_bytes(btp)));
  node->children = static_cast<uint32_t*>(rb_alloc(child_count(btp) * sizeof(uint32_t)));
  if (node->keys == nullptr || node->children == nullptr) {
    bt_ndfree(node);
    errno = ENOMEM;
    return nullptr;
  }
  errno = 0;
  return node;
}

void bt_ndfree(btnode_t* node) {
  if (node == nullptr) return;
  rb_free(node->keys);
  rb_free(node->children);
  rb_free(node);
}

void bt_ndinit(const btree_t* btp, btnode_t* node) {
  node->left = 0;
  node->right = 0;
  node->nkeys = 0;
  std::memset(node->keys, 0, key_bytes(btp));
  std::memset(node->children, 0, child_count(btp) * sizeof(uint32_t));
}

// A node whose key count lies outside 0 .. order - 1 is refused: searching
// it would read past its key slots.
int bt_ndget(btree_t* btp, uint32_t blkno, btnode_t* node) {
  const int order = btp->hdr.order;
  const uint32_t blksize = bt_blksize(order, btp->hdr.keysize);
  auto* block = static_cast<unsigned char*>(rb_alloc(blksize));
  if (block == nullptr) return -1;
  if (bgetb(btp->bp, blkno, block) < 0) {
    const int error = errno;
    rb_free(block);
    errno = error;
    return -1;
  }
  const int16_t nkeys = bt_ndnkeys(block);
  if (nkeys < 0 || nkeys > order - 1) {
    rb_free(block);
    errno = BT_EINTERNAL;
    return -1;
  }
  bt_nddecode(block, order, btp->hdr.keysize, node);
  rb_free(block);
  errno = 0;
  return 0;
}

// Linear scan: the position of the equal key, else of the first key that
// comes after `key`, else nkeys + 1.
int bt_ndsearch(const btree_t* btp, const btnode_t* node, const void* key, int16_t* pos) {
  // Reading the node refused a key count its slots cannot hold.
  assert(node->nkeys >= 0 && node->nkeys < btp->hdr.order);
  *pos = 0;
  const auto* search_key = static_cast<const unsigned char*>(key);
  int16_t k = 1;
  bool found = false;
  for (; k <= node->nkeys; ++k) {
    const int order = bt_keyorder(btp, node->keys + size_t(k - 1) * btp->hdr.keysize, search_key);
    if (order == 0) found = true;
    if (order >= 0) break;
  }
  *pos = k;
  errno = 0;
  return found ? 1 : 0;
}
