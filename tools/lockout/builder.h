// Bulk builder for keyed record files: a record file of fixed-length
// records and the B+-tree index over one key field of those records, the
// pair that the record base reads (VPLOKOUT.DAT and VPLOKOUT.NDX are one
// such pair, keyed on a 31-byte name at offset 0).
//
// The builder makes whole file images in memory from a list of records (or
// of already ordered keys) and writes them to the paths it is given. It
// never patches a file in place; a tool that replaces a live database writes
// the images beside the old files and renames them into place itself.
//
// File formats. All integers are little-endian.
//
// Record file: a 20-byte header, then one block of recsize + 8 bytes per
// record; record n (n >= 1, its "record position") starts at byte
// 20 + (n - 1) * (recsize + 8).
//
//   header  0  u32  head of the free-block list; always 0 here
//           4  u16  recsize, data bytes per record
//           6  u16  status bits; bit 0 = file inconsistent (written as 0)
//           8  u32  position of the first record (0 when there is none)
//          12  u32  position of the last record (0 when there is none)
//          16  u32  number of records
//   record  0  u32  next record's position (0 after the last)
//           4  u32  previous record's position (0 before the first)
//           8  recsize bytes of data
//
// Index file: a 30-byte header, then blocks of
//   B = (order - 1) * keysize + 4 * order + 10 bytes,
// block n (n >= 1) at byte 30 + (n - 1) * B, one tree node per block.
//
//   header  0  u32  head of the free-block list; always 0 here
//           4  i16  order m: most children of a node (at most m - 1 keys)
//           6  u16  keysize
//           8  u16  status bits; bit 0 = tree inconsistent (written as 0)
//          10  u32  root block (0 for an empty tree)
//          14  u32  leftmost leaf (0 for an empty tree)
//          18  u32  rightmost leaf (0 for an empty tree)
//          22  u32  number of keys
//          26  u32  height: levels of the tree, 0 when empty, 1 when the
//                   root is a leaf
//   node    0  u32  left neighbour on the same level (0 for the leftmost)
//           4  u32  right neighbour on the same level (0 for the rightmost)
//           8  i16  nkeys, keys in use
//          10  (m - 1) * keysize bytes: key slots 1 .. m - 1
//          10 + (m - 1) * keysize: 4 * m bytes, child slots 0 .. m - 1
//   A node is a leaf exactly when child slot 0 is 0. Unused slots are zero.
//
// Tree shape as built: every key sits in a leaf, leaves are filled left to
// right in key order, and every level (leaves and internal levels alike) is
// linked through left/right. An internal node with n keys has n + 1
// children; its key i is the smallest key of child i's subtree. Leaves take
// blocks 1, 2, ... in key order, each level above follows the one below, and
// the root is the last block of the file. Nodes of a level hold as nearly
// equal numbers of entries as possible (the fuller ones last), so none is
// empty and every internal node has at least two children.
//
// Index keys of a keyed record file: the key field's bytes followed by the
// record's position as a u32, ordered by field value and, among equal values,
// by record position. Duplicate values are allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lockout {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kRecordHeaderSize = 20;
constexpr std::uint16_t kRecordLinkSize = 8;
constexpr std::uint16_t kIndexHeaderSize = 30;
constexpr std::uint16_t kPositionSize = 4;
// The lock-out database's key: a 31-byte name at offset 0 of each record.
constexpr std::uint16_t kNameLength = 31;

// How the builder shapes a tree.
struct TreeShape {
  std::int16_t order = 32;          // at least 3
  std::uint16_t leaf_keys = 0;      // most keys per leaf, 1 .. order - 1; 0 = order - 1
  std::uint16_t node_children = 0;  // most children per internal node, 3 .. order; 0 = order
};

// Block size B of an index with this order and key size, or 0 when the
// order is below 2 or B does not fit 16 bits.
std::uint32_t index_block_size(int order, unsigned keysize);

// Index image over keys that are already in ascending key order, every one
// keysize bytes long. Returns "" on success, else why it cannot be built
// (image is then left empty).
std::string build_index(const TreeShape& shape, std::uint16_t keysize,
                        const std::vector<Bytes>& sorted_keys, Bytes& image);

// Record file image holding the records in the order given; each record is
// padded with zero bytes to recsize. Returns "" or the reason.
std::string build_record_file(std::uint16_t recsize, const std::vector<Bytes>& records,
                              Bytes& image);

// The key field of a keyed record file: bytes [offset, offset + len) of each
// record's data.
struct KeyField {
  std::uint16_t offset = 0;
  std::uint16_t len = kNameLength;
};

// Order of two field values of len bytes: negative, 0 or positive. It must be
// the order of the field's type as the reader compares it.
using ValueOrder = std::function<int(const std::uint8_t*, const std::uint8_t*, std::size_t)>;

// Unsigned byte by byte, zero bytes included: the order of byte-array fields
// such as the lock-out name.
int unsigned_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t len);

struct KeyedFiles {
  Bytes records;  // the record file
  Bytes index;    // its index, keysize field.len + 4
};

// Both images of a keyed record file: records at positions 1, 2, ... in the
// order given (each zero-padded to recsize), and the index over `field`.
// Returns "" or the reason.
std::string build_keyed_files(std::uint16_t recsize, const KeyField& field,
                              const TreeShape& shape, const std::vector<Bytes>& records,
                              KeyedFiles& files, const ValueOrder& order = unsigned_bytes);

// Writes an image to `path`, creating or truncating it. Returns "" or the
// reason (with the system's error text).
std::string write_image(const std::string& path, const Bytes& image);
std::string write_keyed_files(const std::string& record_path, const std::string& index_path,
                              const KeyedFiles& files);

}  // namespace lockout
