// The file formats of the record base: the record file and the B+-tree
// index file. This header is the one place that says where each field of
// the two files lies; every reader and every writer of them decodes and
// encodes through it. The decoded forms are the public header's structures;
// nothing else is needed, so this part of the library depends on no other.
//
// BLOCK FILES
//
// Both files are block files: a header of fixed size (block 0), then blocks
// 1, 2, ... all of one size B, block n starting at byte
//
//     hdrsize + (n - 1) * B.
//
// Block number 0 names no block: in a link, a child slot or a header field
// it means "none". A file ends after its last whole block; bytes of a
// partial block after it belong to no block. All integers are little-endian
// at any byte offset (no alignment); the i16 fields are two's complement.
//
// The first word of both headers (flhead) heads the block file's free list:
// 0 when no block is free, else a free block whose first word names the
// next free one (FREEBLK_NEXT). This system frees no block: its writer
// builds whole files with an empty list. The library's readers never follow
// the list; the lock-out tool's check does, to tell free blocks from used
// ones.
//
// RECORD FILE
//
// A 20-byte header, then one block of recsize + 8 bytes per record. A
// record's position is its block number: record n (n >= 1) starts at byte
// 20 + (n - 1) * (recsize + 8).
//
//     Offset  Size  Field     Meaning
//      0      4     flhead    head of the free-block list
//      4      2     recsize   data bytes per record
//      6      2     hdrflags  bit 0 (LSH_CORRUPT): an update was begun and
//                             not finished; the file must not be used
//      8      4     first     position of the first record, 0 when none
//     12      4     last      position of the last record, 0 when none
//     16      4     count     number of records
//
// The reader needs flhead, recsize and hdrflags; the last three words are
// the writer's, kept undecoded in lshdr_t.reserved (ls_hdrsetlist fills
// them in for a writer).
//
// Record block, recsize + 8 bytes:
//
//     +--------+--------+----------------------------+
//     |  next  |  prev  |  data (recsize bytes)      |
//     +--------+--------+----------------------------+
//     0        4        8
//
//      0      4     next      position of the next record, 0 after the last
//      4      4     prev      position of the previous record, 0 before the
//                             first
//      8   recsize  data
//
// The records form one list, first to last through next and back through
// prev.
//
// INDEX FILE
//
// A 30-byte header, then blocks of
//
//     B = (order - 1) * keysize + 4 * order + 10
//
// bytes, one tree node per block. An order below 2, or a B that does not
// fit 16 bits, describes no tree that can be read (bt_blksize gives 0).
//
//     Offset  Size  Field      Meaning
//      0      4     flhead     head of the free-block list
//      4      2     order      (i16) most children of a node; a node holds
//                              at most order - 1 keys
//      6      2     keysize    bytes per key
//      8      2     hdrflags   bit 0 (BTH_CORRUPT): an update was begun and
//                              not finished
//     10      4     root       root node's block, 0 for an empty tree
//     14      4     firstleaf  leftmost leaf, 0 for an empty tree
//     18      4     lastleaf   rightmost leaf, 0 for an empty tree
//     22      4     keycount   number of keys in the leaves
//     26      4     height     levels of the tree: 0 when empty, 1 when the
//                              root is a leaf
//
// Node block, B bytes, with m = order:
//
//     +------+-------+-------+-------+-----+---------+---------+-----+-----------+
//     | left | right | nkeys | key 1 | ... | key m-1 | child 0 | ... | child m-1 |
//     +------+-------+-------+-------+-----+---------+---------+-----+-----------+
//     0      4       8       10                      10 + (m - 1) * keysize
//
//      0      4     left       left neighbour on the same level, 0 for the
//                              leftmost node
//      4      4     right      right neighbour on the same level, 0 for the
//                              rightmost node
//      8      2     nkeys      (i16) keys in use, 0 .. m - 1; a node that
//                              claims any other count cannot be searched and
//                              is refused
//     10   keysize  key k      slot k (1 .. m - 1) at 10 + (k - 1) * keysize
//     ..      4     child c    slot c (0 .. m - 1) at
//                              10 + (m - 1) * keysize + 4 * c, a block number
//
// The writer leaves the slots past the ones in use zero.
//
// THE TREE
//
// A B+-tree: every key is in a leaf; the leaves lie `height` levels down
// from the root and are linked left to right in key order, and every
// internal level is linked the same way. A node is a leaf exactly when its
// child slot 0 is 0. An internal node with n keys uses child slots 0 .. n:
// child 0 holds the keys before key 1, child c (1 <= c <= n) the keys from
// key c up to but not including key c + 1 (to the end of the node's range
// for c = n). An internal key is a copy of the smallest key its right
// subtree held when it was placed. The key order is the reader's: each key
// field compared by its type, in field order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recordbase.h"

/* ---- Both files ---- */

// A free block's first word: the next free block, 0 after the last.
constexpr uint16_t FREEBLK_NEXT = 0;

/* ---- Record file ---- */

// Header fields: byte offsets in the 20-byte header (LS_HDRSIZE).
constexpr uint16_t LSHDR_FLHEAD = 0;
constexpr uint16_t LSHDR_RECSIZE = 4;
constexpr uint16_t LSHDR_HDRFLAGS = 6;
constexpr uint16_t LSHDR_FIRST = 8;
constexpr uint16_t LSHDR_LAST = 12;
constexpr uint16_t LSHDR_COUNT = 16;
static_assert(LSHDR_COUNT + 4 == LS_HDRSIZE);
static_assert(LS_HDRSIZE - LSHDR_FIRST == sizeof(lshdr_t{}.reserved));

// Record block fields: byte offsets in a record's block.
constexpr uint16_t LSREC_NEXT = 0;
constexpr uint16_t LSREC_PREV = 4;
constexpr uint16_t LSREC_DATA = 8;  // also the size of the two links

// Block size of a record file with this record size.
inline uint32_t ls_blksize(uint16_t recsize) { return uint32_t{recsize} + LSREC_DATA; }

void ls_hdrdecode(const unsigned char* bytes, lshdr_t* hdr);
void ls_hdrencode(const lshdr_t* hdr, unsigned char* bytes);
// Stores the writer's record list (first, last, count) in hdr->reserved.
void ls_hdrsetlist(lshdr_t* hdr, uint32_t first, uint32_t last, uint32_t count);

// A record block of ls_blksize(recsize) bytes; rec->recbuf holds recsize
// bytes.
void ls_rcdecode(const unsigned char* block, uint16_t recsize, lsrec_t* rec);
void ls_rcencode(const lsrec_t* rec, uint16_t recsize, unsigned char* block);

/* ---- Index file ---- */

// A record base's index keys are a key field's bytes followed by the
// record's position, a u32 of this many bytes (the public header gives
// their order).
constexpr uint16_t CB_POSSIZE = 4;

// Header fields: byte offsets in the 30-byte header (BT_HDRSIZE).
constexpr uint16_t BTHDR_FLHEAD = 0;
constexpr uint16_t BTHDR_ORDER = 4;
constexpr uint16_t BTHDR_KEYSIZE = 6;
constexpr uint16_t BTHDR_HDRFLAGS = 8;
constexpr uint16_t BTHDR_ROOT = 10;
constexpr uint16_t BTHDR_FIRSTLEAF = 14;
constexpr uint16_t BTHDR_LASTLEAF = 18;
constexpr uint16_t BTHDR_KEYCOUNT = 22;
constexpr uint16_t BTHDR_HEIGHT = 26;
static_assert(BTHDR_HEIGHT + 4 == BT_HDRSIZE);

// Node fields: byte offsets in a node block.
constexpr uint16_t BTND_LEFT = 0;
constexpr uint16_t BTND_RIGHT = 4;
constexpr uint16_t BTND_NKEYS = 8;
constexpr uint16_t BTND_KEYS = 10;

// Block size B of an index with this order and key size, or 0 when the
// order is below 2 or B does not fit 16 bits.
uint32_t bt_blksize(int order, unsigned keysize);

// Offsets in a node block of key slot `slot` (1 .. order - 1) and of child
// slot `slot` (0 .. order - 1).
inline size_t bt_ndkeyat(unsigned keysize, int slot) {
  return BTND_KEYS + size_t(slot - 1) * keysize;
}
inline size_t bt_ndchildat(int order, unsigned keysize, int slot) {
  return bt_ndkeyat(keysize, order) + 4 * size_t(slot);
}

void bt_hdrdecode(const unsigned char* bytes, btheader_t* hdr);
void bt_hdrencode(const btheader_t* hdr, unsigned char* bytes);

// The key count a node block claims, unchecked.
int16_t bt_ndnkeys(const unsigned char* block);
// A node block of bt_blksize(order, keysize) bytes, order >= 2. Decoding
// fills key slots 1 .. order - 1 and child slots 0 .. order - 1 whatever
// nkeys says; the in-memory node's extra slots are left alone. Encoding
// writes every slot the block has.
void bt_nddecode(const unsigned char* block, int order, unsigned keysize, btnode_t* node);
void bt_ndencode(const btnode_t* node, int order, unsigned keysize, unsigned char* block);
