// Searching from the root, stepping the cursor through the leaves, and
// copying out the current key.
#include <cassert>
#include <cerrno>
#include <cstring>

#include "btree/btree_internal.h"

namespace {

bool is_locked(const btree_t* btp) { return (btp->flags & BT_RDLOCKED) != 0; }

void set_null_cursor(btree_t* btp) {
  btp->curblk = 0;
  btp->curkey = 0;
}

// Fails a step with `error`, leaving the cursor null and curnode cleared.
int fail_step(btree_t* btp, int error) {
  set_null_cursor(btp);
  bt_ndinit(btp, btp->curnode);
  errno = error;
  return -1;
}

// Ends the walk past the last key: the cursor null and curnode cleared.
int end_walk(btree_t* btp) {
  set_null_cursor(btp);
  bt_ndinit(btp, btp->curnode);
  errno = 0;
  return 0;
}

// Keeps the bounds that child `c` of `node` gets: key c below it, key c + 1
// above it, where the node has them.
void narrow(const btree_t* btp, const btnode_t* node, int c, bt_bounds_t* bounds) {
  const size_t keysize = btp->hdr.keysize;
  if (c >= 1) {
    std::memcpy(bounds->low, node->keys + size_t(c - 1) * keysize, keysize);
    bounds->has_low = true;
  }
  if (c < node->nkeys) {
    std::memcpy(bounds->high, node->keys + size_t(c) * keysize, keysize);
    bounds->has_high = true;
  }
}

}  // namespace

// One node per level, the path recorded. May leave the cursor one past the
// last key of the leaf reached. The header's height was checked against the
// file's size at lock time, so the descent reads at most that many nodes
// whatever the child links say. A node that is a leaf above the leaf level,
// or not one at it, makes the tree deeper or shallower than its height says.
int bt_search(btree_t* btp, const void* key, bt_bounds_t* bounds) {
  set_null_cursor(btp);
  bounds->has_low = bounds->has_high = false;
  btpath_t* path = btp->path;
  uint32_t level = btp->hdr.height;
  path[level] = {0, 0};
  uint32_t blk = btp->hdr.root;
  btnode_t* node = btp->curnode;
  int found = 0;
  while (blk != 0) {
    if (level == 0) {  // a root although the height says the tree is empty
      errno = BT_EINTERNAL;
      return -1;
    }
    --level;
    path[level].blk = blk;
    if (bt_ndget(btp, blk, node) < 0) return -1;
    if (bt_isleaf(node) != (level == 0)) {
      errno = BT_EINTERNAL;
      return -1;
    }
    if (!bt_ndsound(btp, node, blk == btp->hdr.root, bt_lowof(*bounds), bt_highof(*bounds))) {
      errno = BT_EDAMAGED;
      return -1;
    }
    found = bt_ndsearch(btp, node, key, &path[level].pos);
    if (found) ++path[level].pos;
    if (level == 0) break;
    // A sound node's search position picks one of its nkeys + 1 children.
    assert(path[level].pos >= 1 && path[level].pos <= node->nkeys + 1);
    narrow(btp, node, path[level].pos - 1, bounds);
    blk = node->children[path[level].pos - 1];
  }
  if (level != 0) {  // no root under a nonzero height
    errno = BT_EINTERNAL;
    return -1;
  }
  btp->curblk = path[0].blk;
  btp->curkey = static_cast<int16_t>(path[0].pos - found);
  errno = 0;
  return found;
}

int btsearch(btree_t* btp, const void* key) {
  if (!bt_valid(btp) || key == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (!is_locked(btp)) {
    errno = BT_ENOLOCK;
    return -1;
  }
  bt_bounds_t bounds;
  if (!bt_bdalloc(btp, &bounds)) return -1;
  const int found = bt_search(btp, key, &bounds);
  const int error = errno;
  bt_bdfree(&bounds);
  errno = error;
  if (found < 0) return -1;
  // Past the end of its leaf: the answer, if any, opens the next leaf.
  if (found == 0 && btp->curkey > btp->curnode->nkeys) {
    btp->curkey = btp->curnode->nkeys;
    if (btnext(btp) < 0) return -1;
  }
  errno = 0;
  return found;
}

// A leaf reached along the leaf chain must be a leaf and hold keys; a link
// of 0 before the last leaf, an internal node, or an empty leaf other than
// the last one means the chain is broken, and the step fails rather than
// report a key from it. An empty last leaf (a root leaf whose keys were all
// removed) simply ends the walk.
int btnext(btree_t* btp) {
  if (!bt_check_open(btp)) return -1;
  if (!(btp->flags & (BT_RDLOCKED | BT_WRLOCKED))) {
    errno = BT_ENOLOCK;
    return -1;
  }
  if (btp->curblk != 0 && ++btp->curkey <= btp->curnode->nkeys) {
    errno = 0;
    return 0;
  }
  if (btp->curblk == btp->hdr.lastleaf) return end_walk(btp);
  const uint32_t next = btp->curblk == 0 ? btp->hdr.firstleaf : btp->curnode->right;
  if (next == 0) return fail_step(btp, BT_EINTERNAL);
  btp->curblk = next;
  if (bt_ndget(btp, next, btp->curnode) < 0) return fail_step(btp, errno);
  if (!bt_isleaf(btp->curnode)) return fail_step(btp, BT_EINTERNAL);
  if (btp->curnode->nkeys < 1) {
    if (next != btp->hdr.lastleaf) return fail_step(btp, BT_EINTERNAL);
    return end_walk(btp);
  }
  btp->curkey = 1;
  errno = 0;
  return 0;
}

int btgetk(btree_t* btp, void* buf) {
  if (!bt_valid(btp) || buf == nullptr || !bt_isopen(btp)) {
    errno = EINVAL;
    return -1;
  }
  if (!is_locked(btp)) {
    errno = BT_ENOLOCK;
    return -1;
  }
  const uint16_t keysize = btp->hdr.keysize;
  std::memset(buf, 0, keysize);
  if (btp->curblk == 0) {
    errno = BT_ENOCUR;
    return -1;
  }
  // A cursor on a block points at one of the keys its node holds.
  assert(btp->curkey >= 1 && btp->curkey <= btp->curnode->nkeys);
  std::memcpy(buf, btp->curnode->keys + size_t(btp->curkey - 1) * keysize, keysize);
  errno = 0;
  return 0;
}
