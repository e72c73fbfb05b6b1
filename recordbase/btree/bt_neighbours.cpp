// The checked search: the keys on both sides of the search position, from
// a path that checks out. A reader that answers "not there" must know that
// the key it looks for could not stand anywhere else: the nodes on the way
// steered it correctly (bt_search checks each), and the keys beside the
// position are the ones the rest of the tree agrees are there. At a leaf's
// edge the neighbour is the next leaf along the leaf chain; it must link
// back, hold keys and lie on the far side of the bound that the path gave
// this leaf. A side may be empty only at the tree's own edge, where the path
// had no bound on that side and the header names this leaf as the first or
// last.
#include <cassert>
#include <cerrno>
#include <cstring>

#include "btree/btree_internal.h"

namespace {

int damaged() {
  errno = BT_EDAMAGED;
  return -1;
}

// Key k (from 1) of a node that holds it: a leaf that checked out holds a
// key on each side of the position looked at, or the side was its edge.
const unsigned char* key_at(const btree_t* btp, const btnode_t* node, int k) {
  assert(k >= 1 && k <= node->nkeys);
  return node->keys + size_t(k - 1) * btp->hdr.keysize;
}

// Reads the leaf `blk` that lies beside `from` on the `left` side into
// `node` and checks it: a leaf, linking back to `from`, sound within the
// range beyond the bound `bound` of the search's path.
int read_neighbour(btree_t* btp, uint32_t blk, uint32_t from, bool left, const unsigned char* bound,
                   btnode_t* node) {
  if (bt_ndget(btp, blk, node) < 0) return -1;
  const uint32_t back = left ? node->right : node->left;
  const unsigned char* low = left ? nullptr : bound;
  const unsigned char* high = left ? bound : nullptr;
  if (!bt_isleaf(node) || back != from || !bt_ndsound(btp, node, false, low, high)) return damaged();
  return 0;
}

// True when the leaf of the cursor may end the tree on that side.
bool at_tree_edge(const btree_t* btp, bool left, const bt_bounds_t& bounds) {
  if (left) return !bounds.has_low && btp->curblk == btp->hdr.firstleaf;
  return !bounds.has_high && btp->curblk == btp->hdr.lastleaf;
}

int take_before(btree_t* btp, const bt_bounds_t& bounds, void* before, int* sides) {
  const btnode_t* leaf = btp->curnode;
  const size_t keysize = btp->hdr.keysize;
  if (btp->curkey > 1) {
    std::memcpy(before, key_at(btp, leaf, btp->curkey - 1), keysize);
    *sides |= BT_BEFORE;
    return 0;
  }
  if (leaf->left == 0) return at_tree_edge(btp, true, bounds) ? 0 : damaged();
  if (!bounds.has_low || btp->curblk == btp->hdr.firstleaf) return damaged();
  btnode_t* neighbour = bt_ndalloc(btp);
  if (neighbour == nullptr) return -1;
  int result = read_neighbour(btp, leaf->left, btp->curblk, true, bounds.low, neighbour);
  if (result == 0) {
    std::memcpy(before, key_at(btp, neighbour, neighbour->nkeys), keysize);
    *sides |= BT_BEFORE;
  }
  const int error = errno;
  bt_ndfree(neighbour);
  errno = error;
  return result;
}

// Past the leaf's last key the cursor moves on into the next leaf, as
// btsearch's does.
int take_after(btree_t* btp, const bt_bounds_t& bounds, void* after, int* sides) {
  btnode_t* leaf = btp->curnode;
  if (btp->curkey > leaf->nkeys) {
    const uint32_t next = leaf->right;
    if (next == 0) {
      if (!at_tree_edge(btp, false, bounds)) return damaged();
      btp->curblk = 0;
      btp->curkey = 0;
      bt_ndinit(btp, leaf);
      return 0;
    }
    if (!bounds.has_high || btp->curblk == btp->hdr.lastleaf) return damaged();
    if (read_neighbour(btp, next, btp->curblk, false, bounds.high, leaf) < 0) return -1;
    btp->curblk = next;
    btp->curkey = 1;
  }
  std::memcpy(after, key_at(btp, leaf, btp->curkey), btp->hdr.keysize);
  *sides |= BT_AFTER;
  return 0;
}

int search_sides(btree_t* btp, const void* key, void* before, void* after, int* sides) {
  bt_bounds_t bounds;
  if (!bt_bdalloc(btp, &bounds)) return -1;
  int found = bt_search(btp, key, &bounds);
  if (found >= 0 && btp->curblk != 0 &&
      (take_before(btp, bounds, before, sides) < 0 || take_after(btp, bounds, after, sides) < 0))
    found = -1;
  const int error = found < 0 ? errno : 0;
  bt_bdfree(&bounds);
  errno = error;
  return found;
}

}  // namespace

int btsearchnb(btree_t* btp, const void* key, void* before, void* after, int* sides) {
  if (!bt_valid(btp) || key == nullptr || before == nullptr || after == nullptr || sides == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (!(btp->flags & BT_RDLOCKED)) {
    errno = BT_ENOLOCK;
    return -1;
  }
  *sides = 0;
  std::memset(before, 0, btp->hdr.keysize);
  std::memset(after, 0, btp->hdr.keysize);
  const int found = search_sides(btp, key, before, after, sides);
  if (found < 0) {
    btp->curblk = 0;
    btp->curkey = 0;
  }
  return found;
}
