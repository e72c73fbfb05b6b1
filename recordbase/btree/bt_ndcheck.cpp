// What a node must be before its keys may steer a search. A node that is
// not what the writer leaves would send a search somewhere its keys do not
// lie: a count one short hides its last key, a key out of order or outside
// its parent's range sends the search to the wrong child, a child slot in a
// leaf or a zero child in use is a tree of another shape. The writer leaves
// every slot past the ones in use zero, so any byte there is damage too.
#include <cerrno>
#include <cstring>

#include "blockfile/rb_hooks.h"
#include "btree/btree_internal.h"

namespace {

bool all_zero(const unsigned char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

const unsigned char* key_at(const btree_t* btp, const btnode_t* node, int k) {
  return node->keys + size_t(k - 1) * btp->hdr.keysize;
}

bool slots_sound(const btree_t* btp, const btnode_t* node, bool is_root) {
  const int order = btp->hdr.order;
  const int nkeys = node->nkeys;
  const bool leaf = bt_isleaf(node);
  if (nkeys < (leaf && is_root ? 0 : 1)) return false;
  const size_t keysize = btp->hdr.keysize;
  if (!all_zero(node->keys + size_t(nkeys) * keysize, size_t(order - 1 - nkeys) * keysize)) return false;
  // A block has child slots 0 .. order - 1; a leaf uses none of them.
  const int used = leaf ? 0 : nkeys + 1;
  for (int c = 0; c < order; ++c)
    if ((node->children[c] != 0) != (c < used)) return false;
  return true;
}

bool keys_in_order(const btree_t* btp, const btnode_t* node, const unsigned char* low,
                   const unsigned char* high) {
  const int nkeys = node->nkeys;
  if (nkeys == 0) return true;
  for (int k = 2; k <= nkeys; ++k)
    if (bt_keyorder(btp, key_at(btp, node, k - 1), key_at(btp, node, k)) >= 0) return false;
  if (low != nullptr && bt_keyorder(btp, key_at(btp, node, 1), low) < 0) return false;
  if (high != nullptr && bt_keyorder(btp, key_at(btp, node, nkeys), high) >= 0) return false;
  return true;
}

}  // namespace

bool bt_bdalloc(const btree_t* btp, bt_bounds_t* bounds) {
  const size_t keysize = btp->hdr.keysize;
  auto* storage = static_cast<unsigned char*>(rb_alloc(2 * keysize));
  *bounds = {storage, storage + keysize, false, false};
  if (storage == nullptr) {
    errno = ENOMEM;
    return false;
  }
  return true;
}

void bt_bdfree(bt_bounds_t* bounds) {
  rb_free(bounds->low);
  *bounds = {nullptr, nullptr, false, false};
}

bool bt_ndsound(const btree_t* btp, const btnode_t* node, bool is_root, const unsigned char* low,
                const unsigned char* high) {
  return slots_sound(btp, node, is_root) && keys_in_order(btp, node, low, high);
}
