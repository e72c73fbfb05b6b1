// Internals of the B-tree layer, shared by its source files and its tests.
// Nothing above the B-tree layer uses them.
#pragma once

#include <cstdint>

#include "format/rb_format.h"
#include "recordbase.h"

// The table of all B-tree handles; a free entry is all zero.
extern btree_t btb[BTOPEN_MAX];

// True when btp points exactly at an entry of btb (no test of its state).
bool bt_valid(const btree_t* btp);
inline bool bt_isopen(const btree_t* btp) { return (btp->flags & (BT_READ | BT_WRITE)) != 0; }
// The opening checks of an operation on an open handle: true when btp is an
// open entry of btb, else false with errno EINVAL (not an entry) or
// BT_ENOTOPEN.
bool bt_check_open(const btree_t* btp);

// True when the file can hold `height` levels: each level needs a block of
// its own, so a height above the number of whole blocks is a lie that must
// not size the search path or bound a descent.
bool bt_hfits(const btree_t* btp, uint32_t height);

bool bt_fvalid(uint16_t keysize, int nfields, const btfield_t* fields);
int resync(btree_t* btp);

// Nodes, sized from the handle's order and keysize.
btnode_t* bt_ndalloc(const btree_t* btp);
void bt_ndfree(btnode_t* node);
void bt_ndinit(const btree_t* btp, btnode_t* node);
int bt_ndget(btree_t* btp, uint32_t blkno, btnode_t* node);
int bt_ndsearch(const btree_t* btp, const btnode_t* node, const void* key, int16_t* pos);
inline bool bt_isleaf(const btnode_t* node) { return node->children[0] == 0; }

// Where a node's key stands against another key in key order: negative
// when it comes first, 0 when equal, positive after.
int bt_keyorder(const btree_t* btp, const unsigned char* node_key, const unsigned char* key);

// The key range [low, high) that a search's path allows the node it reaches,
// each bound a copy of a key of a node above (keysize bytes), valid only
// when its flag is set. The copies outlive curnode, which each level
// overwrites.
struct bt_bounds_t {
  unsigned char* low;
  unsigned char* high;
  bool has_low;
  bool has_high;
};
// Storage for both bounds, none set; false (errno ENOMEM) when there is none.
bool bt_bdalloc(const btree_t* btp, bt_bounds_t* bounds);
void bt_bdfree(bt_bounds_t* bounds);

// True when `node` may steer a search: a key count it can hold (0 only for
// a root leaf), key and child slots past the ones in use zero, child slots
// 0 .. nkeys in use in an internal node and none in a leaf, and keys that
// ascend strictly within [low, high) (null: no bound). Reading a node
// checked none of this.
bool bt_ndsound(const btree_t* btp, const btnode_t* node, bool is_root, const unsigned char* low,
                const unsigned char* high);
inline const unsigned char* bt_lowof(const bt_bounds_t& b) { return b.has_low ? b.low : nullptr; }
inline const unsigned char* bt_highof(const bt_bounds_t& b) { return b.has_high ? b.high : nullptr; }

// Descends from the root to a leaf, checking every node on the way and
// narrowing `bounds` to the range of the leaf reached.
int bt_search(btree_t* btp, const void* key, bt_bounds_t* bounds);
