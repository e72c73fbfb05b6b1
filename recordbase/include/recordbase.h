// The record-base library: block files, record files, B-tree indexes and
// record bases built from them.
//
// Every operation returns 0 on success and -1 on failure (opens return the
// handle or null, searches 1 found / 0 not found) and always sets errno: 0 on
// success, otherwise a standard code passed through from the system call or
// allocation that failed, or one of the negative codes below. Nothing here
// prints. Each layer keeps its open handles in a fixed table of 20 entries; a
// handle is valid only while it points exactly at an entry of its layer's
// table. All integers in the files are little-endian.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

/* ---- Error codes ---- */

constexpr int B_ENOSLOT = -1;      // all 20 block-file entries in use
constexpr int B_ENOTOPEN = -2;     // block file not open, or not for the access asked
constexpr int B_EBOUND = -5;       // offset + size beyond the end of the block
constexpr int B_EEOF = -6;         // block at or past the end, no complete header, short read
constexpr int B_EINTERNAL = -8;    // buffer list inconsistent or short write
constexpr int LS_ENOSLOT = -21;    // all 20 record-file entries in use
constexpr int LS_ECORRUPT = -22;   // record-file header marks the file inconsistent
constexpr int LS_ENOTOPEN = -23;   // record file not open, or not for the access a lock asks
constexpr int LS_ENOLOCK = -25;    // record cursor set while the file is not locked
constexpr int BT_ENOSLOT = -41;    // all 20 B-tree entries in use
constexpr int BT_ECORRUPT = -42;   // index header marked inconsistent
constexpr int BT_ENOTOPEN = -43;   // B-tree not open, or not for the access a lock needs
constexpr int BT_ENOLOCK = -45;    // B-tree not locked
constexpr int BT_ENOCUR = -46;     // no current key
constexpr int BT_EEOF = -48;       // index file shorter than its header
constexpr int BT_EINTERNAL = -49;  // tree shape does not agree with its height
constexpr int BT_EDAMAGED = -50;   // a node on a search's way is malformed or out of order
constexpr int CB_ENOSLOT = -61;    // all 20 record-base entries in use
constexpr int CB_ECORRUPT = -62;   // record file or index marked inconsistent
constexpr int CB_ENOTOPEN = -63;   // record base not open, or not for the access a lock needs
constexpr int CB_ENOLOCK = -64;    // record base not locked
constexpr int CB_ENOTKEY = -66;    // field is not a key field
constexpr int CB_EINTERNAL = -69;  // index does not fit its field, or entry without record position
constexpr int CB_EDAMAGED = -70;   // an index entry names a record holding another value

/* ---- Lock types ---- */

// Passed unchanged from layer to layer; the _ALT forms act exactly as the
// plain ones. No lock is taken with the operating system: locking refreshes a
// handle's view of its file, unlocking writes back and (for writable handles)
// forgets cached blocks.
constexpr int LK_UNLOCK = 0;
constexpr int LK_READ = 1;
constexpr int LK_WRITE = 2;
constexpr int LK_READ_ALT = 3;
constexpr int LK_WRITE_ALT = 4;

/* ---- Block file ---- */

// A file of a header (block 0, hdrsize bytes) followed by blocks 1, 2, ...
// of blksize bytes; block n starts at hdrsize + (n - 1) * blksize.

constexpr int BOPEN_MAX = 20;  // entries of the block-file table

// BLKFILE.flags
constexpr int BF_READ = 1;
constexpr int BF_WRITE = 2;
constexpr int BF_USERBUF = 4;  // buffer storage supplied by the caller of bsetvbuf

// bufent_t.flags
constexpr int BUF_VALID = 1;  // holds the data of blkno
constexpr int BUF_DIRTY = 2;  // changed and not yet written back

// One entry of a handle's buffer list. Entry 0 is the header buffer and is
// never chained; entries 1..bufcnt form the recency chain, index 0 standing
// for "none" in the links.
struct bufent_t {
  uint32_t blkno;
  uint16_t flags;
  uint16_t newer;  // next more recently used; 0 = this is the most recent
  uint16_t older;  // next less recently used; 0 = this is the least recent
};

struct BLKFILE {
  int fd;
  uint16_t flags;
  uint16_t hdrsize;
  uint32_t blksize;  // never 0 while open; 32 bits so that any 16-bit record size + 8 fits
  uint16_t bufcnt;   // block buffers; 0 = unbuffered
  uint32_t endblk;   // first block lying wholly or partly past the end of the file
  uint16_t mru;
  uint16_t lru;
  bufent_t* buflist;  // bufcnt + 1 entries, null when unbuffered
  void* bufmem;       // header buffer, then the block buffers; null when unbuffered
};

// type: "r" read only; "r+" read-write, must exist; "c" read-write, must not
// exist; "w+" read-write, created or emptied.
BLKFILE* bopen(const char* filename, const char* type, uint16_t hdrsize, uint32_t blksize,
               uint16_t bufcnt);
int bclose(BLKFILE* bp);
int bgeth(BLKFILE* bp, void* buf);
int bgethf(BLKFILE* bp, uint16_t offset, void* buf, uint16_t bufsize);
int bgetb(BLKFILE* bp, uint32_t bn, void* buf);
int bgetbf(BLKFILE* bp, uint32_t bn, uint16_t offset, void* buf, uint16_t bufsize);
// Replaces the handle's buffers with bufcnt new ones for the given block
// size; buf, when not null, is storage of hdrsize + bufcnt * blksize bytes
// that the caller keeps owning.
int bsetvbuf(BLKFILE* bp, void* buf, uint32_t blksize, uint16_t bufcnt);
int bsync(BLKFILE* bp);
int bflush(BLKFILE* bp);
int lockb(BLKFILE* bp, int ltype);

/* ---- Record file ---- */

// A block file with a 20-byte header and one record of recsize data bytes
// per block, each preceded by two 4-byte link words. A record position is
// the record's block number; 0 means no record.

constexpr int LSOPEN_MAX = 20;  // entries of the record-file table

// lseq_t.flags
constexpr int LS_READ = 1;
constexpr int LS_WRITE = 2;
constexpr int LS_RDLOCKED = 8;
constexpr int LS_WRLOCKED = 16;

// lshdr_t.hdrflags
constexpr int LSH_CORRUPT = 1;  // the file was left inconsistent; do not use it

constexpr int LS_HDRSIZE = 20;

// The decoded record-file header.
struct lshdr_t {
  uint32_t flhead;
  uint16_t recsize;
  uint16_t hdrflags;
  unsigned char reserved[12];
};

// A record image: its link words and recsize bytes of data.
struct lsrec_t {
  uint32_t links[2];
  void* recbuf;
};

struct lseq_t {
  lshdr_t hdr;
  BLKFILE* bp;
  uint16_t flags;
  uint32_t curpos;  // current record position, 0 = none
  lsrec_t* currec;  // image of the current record (all zero when curpos is 0)
};

// type: "r" or "r+"; the file must exist.
lseq_t* lsopen(const char* filename, const char* type);
int lsclose(lseq_t* lp);
int lslock(lseq_t* lp, int ltype);
// Sets the cursor to *lsrposp (0 when lsrposp is null) and loads that record
// into currec; needs a lock.
int lssetcur(lseq_t* lp, const uint32_t* lsrposp);

/* ---- Field types and comparisons ---- */

// A comparison of two field values of n bytes: negative, 0 or positive as
// the first orders before, with or after the second. The values may lie at
// any address; multi-byte values are little-endian.
using cbcmp_t = int (*)(const void* p1, const void* p2, size_t n);

// Field types: the index into cbcmpv. The "int" types are 16 bits wide.
constexpr int t_char = 0;
constexpr int t_charv = 1;
constexpr int t_uchar = 2;
constexpr int t_ucharv = 3;
constexpr int t_short = 4;
constexpr int t_shortv = 5;
constexpr int t_ushort = 6;
constexpr int t_ushortv = 7;
constexpr int t_int = 8;
constexpr int t_intv = 9;
constexpr int t_uint = 10;
constexpr int t_uintv = 11;
constexpr int t_long = 12;
constexpr int t_longv = 13;
constexpr int t_ulong = 14;
constexpr int t_ulongv = 15;
constexpr int t_float = 16;
constexpr int t_floatv = 17;
constexpr int t_dbl = 18;
constexpr int t_dblv = 19;
constexpr int t_ldbl = 20;
constexpr int t_ldblv = 21;
constexpr int t_ptr = 22;
constexpr int t_ptrv = 23;
constexpr int t_str = 24;
constexpr int t_cistr = 25;
constexpr int t_bin = 26;

// Scalar comparisons compare one element and ignore n; array comparisons
// compare n / width elements in order (zero bytes included). Both return
// only -1, 0 or 1.
int charcmp(const void* p1, const void* p2, size_t n);
int charvcmp(const void* p1, const void* p2, size_t n);
int ucharcmp(const void* p1, const void* p2, size_t n);
int ucharvcmp(const void* p1, const void* p2, size_t n);
int shortcmp(const void* p1, const void* p2, size_t n);
int shortvcmp(const void* p1, const void* p2, size_t n);
int ushortcmp(const void* p1, const void* p2, size_t n);
int ushortvcmp(const void* p1, const void* p2, size_t n);
int intcmp(const void* p1, const void* p2, size_t n);
int intvcmp(const void* p1, const void* p2, size_t n);
int uintcmp(const void* p1, const void* p2, size_t n);
int uintvcmp(const void* p1, const void* p2, size_t n);
int longcmp(const void* p1, const void* p2, size_t n);
int longvcmp(const void* p1, const void* p2, size_t n);
int ulongcmp(const void* p1, const void* p2, size_t n);
int ulongvcmp(const void* p1, const void* p2, size_t n);
int floatcmp(const void* p1, const void* p2, size_t n);
int floatvcmp(const void* p1, const void* p2, size_t n);
int dblcmp(const void* p1, const void* p2, size_t n);
int dblvcmp(const void* p1, const void* p2, size_t n);
int ldblcmp(const void* p1, const void* p2, size_t n);
int ldblvcmp(const void* p1, const void* p2, size_t n);
int ptrcmp(const void* p1, const void* p2, size_t n);
int ptrvcmp(const void* p1, const void* p2, size_t n);
// Case-insensitive string comparison of at most n characters, stopping at a
// shared NUL; only a-z are upper-cased. Returns the difference of the first
// differing upper-cased characters taken as unsigned.
int cistrncmp(const void* p1, const void* p2, size_t n);
// Raw bytes: the difference of the first differing bytes as unsigned values.
int bincmp(const void* p1, const void* p2, size_t n);

// The comparison of each field type; t_str compares like the C library's
// strncmp.
extern const cbcmp_t cbcmpv[t_bin + 1];

/* ---- B-tree index ---- */

// An index file holds one B+-tree of fixed-length keys. It is a block file
// with a 30-byte header and blocks of
//   B = (order - 1) * keysize + 4 * order + 10
// bytes, one node per block. All keys are in the leaves, which are linked
// left to right in key order (every internal level is linked the same way);
// an internal key is a copy of the smallest key its right subtree held when
// it was placed. This system only reads index files.

constexpr int BTOPEN_MAX = 20;  // entries of the B-tree table
constexpr int BT_HDRSIZE = 30;

// btree_t.flags
constexpr int BT_READ = 1;
constexpr int BT_WRITE = 2;
constexpr int BT_RDLOCKED = 8;   // set by read and write locks
constexpr int BT_WRLOCKED = 16;  // set by write locks

// btheader_t.hdrflags: an update was begun and not finished.
constexpr int BTH_CORRUPT = 1;

// btfield_t.flags: a field with BTF_DESC is in descending order, any other
// field in ascending order.
constexpr int BTF_ASC = 1;
constexpr int BTF_DESC = 2;

// The decoded 30-byte index header.
struct btheader_t {
  uint32_t flhead;  // the block file's free list; never used here
  int16_t order;    // most children of a node; a node holds at most order - 1 keys
  uint16_t keysize;
  uint16_t hdrflags;
  uint32_t root;       // 0 when the tree is empty
  uint32_t firstleaf;  // leftmost leaf, 0 when empty
  uint32_t lastleaf;   // rightmost leaf, 0 when empty
  uint32_t keycount;   // kept by the writer, not read here
  uint32_t height;     // levels: 0 when empty, 1 when the root is a leaf
};

// One field of a key: len bytes at offset, ordered by cmp (a function of the
// cbcmp_t shape, the node's key as its first argument).
struct btfield_t {
  uint16_t offset;
  uint16_t len;
  cbcmp_t cmp;
  uint16_t flags;
};

// A node in memory. keys has room for order keys (key k, 1-based, at byte
// (k - 1) * keysize) and children for order + 1 block numbers, one more of
// each than a node block holds. A node is a leaf when children[0] is 0.
struct btnode_t {
  uint32_t left;
  uint32_t right;
  int16_t nkeys;
  unsigned char* keys;
  uint32_t* children;
};

// A key with the block number of the child on its right.
struct bttpl_t {
  void* key;
  uint32_t child;
};

// One level of a search path: the node visited and the position of the
// descent in it.
struct btpath_t {
  uint32_t blk;
  int16_t pos;
};

struct btree_t {
  btheader_t hdr;  // read at open and at every lock taken from the unlocked state
  BLKFILE* bp;
  uint16_t flags;
  int16_t nfields;
  btfield_t* fields;   // the handle's copy of the key definition
  uint32_t curblk;     // leaf of the current key; 0 = no current key
  int16_t curkey;      // 1-based position of the current key in curnode
  btnode_t* curnode;   // copy of the leaf curblk
  btpath_t* path;      // height + 1 entries; the last is always {0, 0}
};

// type: "r" or "r+". fields: nfields fields in ascending offset, not
// overlapping, inside the file's key size; copied into the handle.
btree_t* btopen(const char* filename, const char* type, int nfields, const btfield_t* fields);
int btclose(btree_t* btp);
int btlock(btree_t* btp, int ltype);
// Needs a lock. Leaves the cursor on the first key equal to or after key
// (keysize bytes) in key order, or null when there is none; 1 when an equal
// key exists, 0 when not.
int btsearch(btree_t* btp, const void* key);
// The sides of a search position that hold a key (btsearchnb).
constexpr int BT_BEFORE = 1;
constexpr int BT_AFTER = 2;

// Needs a lock. btsearch for a reader that must not take damage for an
// answer: it answers only along a path that checks out, and else fails with
// BT_EDAMAGED. Every node read is well formed (a key count the node can
// hold, key and child slots past the ones in use zero, a leaf using no child
// slot, an internal node every child slot up to its count) and its keys
// ascend strictly inside the range its parent's keys give it. `before` and
// `after` (keysize bytes each) receive the key just before the search
// position and the key at it, on which the cursor is left; at a leaf's edge
// they are taken from the neighbouring leaf, which must link back and
// respect the same range, and a side without a key is allowed only at the
// tree's own edge (no bound on the path, the header's first or last leaf,
// link 0). *sides gets BT_BEFORE and BT_AFTER for the sides that hold a key;
// a side without one is left zero.
int btsearchnb(btree_t* btp, const void* key, void* before, void* after, int* sides);
// Needs a lock. Steps the cursor to the next key; past the last key the
// cursor becomes null, and from null it goes to the first key.
int btnext(btree_t* btp);
// Needs a lock and a current key: copies it (keysize bytes) into buf.
int btgetk(btree_t* btp, void* buf);

/* ---- Record base ---- */

// A record file plus one B-tree index per key field. The index of a key
// field of length L has keys of L + 4 bytes: the field's bytes as stored in
// the record, then the record's position (u32), ordered by the field's type
// and, among equal values, by position, so every entry is distinct.

constexpr int CBOPEN_MAX = 20;  // entries of the record-base table

// cbase_t.flags
constexpr int CB_READ = 1;
constexpr int CB_WRITE = 2;
constexpr int CB_RDLOCKED = 8;   // set by read and write locks
constexpr int CB_WRLOCKED = 16;  // set by write locks

// cbfield_t.flags: FLD_KEY marks a key field with its own index file. The
// value 2 is accepted and kept; nothing here reads it.
constexpr int FLD_KEY = 1;

constexpr int CB_NDXNAME_MAX = 80;  // characters of an index file name

// One typed field of the records: len bytes at offset of the record data.
struct cbfield_t {
  uint16_t offset;
  uint16_t len;
  int16_t type;    // t_char .. t_bin: the comparison cbcmpv[type]
  uint16_t flags;  // FLD_KEY, 2
  char ndxname[CB_NDXNAME_MAX + 1];  // index file of a key field, NUL-terminated, not empty
};

struct cbase_t {
  lseq_t* recfile;
  uint16_t flags;
  int16_t nfields;
  cbfield_t* fields;    // the handle's copy of the field list
  btree_t** indexes;    // nfields entries: the index of each key field, null for the others
};

// type: "r" or "r+", for the record file and every index alike. fields:
// nfields fields in ascending offset, not overlapping, inside the record.
cbase_t* cbopen(const char* filename, const char* type, int nfields, const cbfield_t* fields);
// Unlocks, then closes the record file and the indexes.
int cbclose(cbase_t* cbp);
// Locks the record file first, then the indexes in field order; unlocks the
// indexes in reverse field order, the record file last.
int cblock(cbase_t* cbp, int ltype);
// cblock, attempted again (up to 100 times in all) while it fails with -1.
int rdlock(cbase_t* cbp, int ltype);
// Needs a lock. Searches key field `field` (0-based) for the len bytes at
// value and moves the record file's cursor: to the first record, by
// position, holding that value (result 1), else to the record of the next
// value in the field's order (result 0), or to no record (0, the current
// record zeroed) when there is none. "Not there" is an answer only from an
// index that checks out where the search went (btsearchnb), and the entries
// beside the position must name records that hold their values: the entry
// found, or the entries just before and after a value not there. A record
// that holds another value fails the search with CB_EDAMAGED.
int cbkeysrch(cbase_t* cbp, int field, const void* value);
// Orders two record positions (u32 at any address); n is ignored.
int cbrposcmp(const void* p1, const void* p2, size_t n);

