// Bulk loader for keyed record files: a record file of fixed-length records
// and the B+-tree index over one key field of those records, the pair that
// the record base reads (VPLOKOUT.DAT and VPLOKOUT.NDX are one such pair,
// keyed on a 31-byte name at offset 0). The files' layout is the format's
// (format/rb_format.h); everything here is encoded through it.
//
// The loader makes whole file images in memory from a list of records (or
// of already ordered keys). It never patches a file in place; a tool that
// replaces a live database writes the images beside the old files and
// renames them into place itself.
//
// Record file as built: records at positions 1, 2, ... in the order given,
// linked in that order, each zero-padded to recsize; the header's free list
// is empty.
//
// Tree shape as built: every key sits in a leaf, leaves are filled left to
// right in key order, and every level (leaves and internal levels alike) is
// linked through left/right. An internal node with n keys has n + 1
// children; its key i is the smallest key of child i's subtree. Leaves take
// blocks 1, 2, ... in key order, each level above follows the one below, and
// the root is the last block of the file. Nodes of a level hold as nearly
// equal numbers of entries as possible (the fuller ones last), so none is
// empty and every internal node has at least two children. The free list is
// empty and every unused slot zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bulkload {

using Bytes = std::vector<std::uint8_t>;

// How the loader shapes a tree.
struct TreeShape {
  std::int16_t order = 32;          // at least 3
  std::uint16_t leaf_keys = 0;      // most keys per leaf, 1 .. order - 1; 0 = order - 1
  std::uint16_t node_children = 0;  // most children per internal node, 3 .. order; 0 = order
};

// Rows of one size laid one after another in one buffer: a million keys or
// records held without an allocation each.
struct Rows {
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  std::size_t size = 0;  // bytes per row
  const std::uint8_t* operator[](std::size_t i) const { return bytes + i * size; }
};

// Index image over keys that are already in ascending key order, every one
// keysize bytes long. Returns "" on success, else why it cannot be built
// (image is then left empty).
std::string build_index(const TreeShape& shape, std::uint16_t keysize, const Rows& sorted_keys, Bytes& image);
std::string build_index(const TreeShape& shape, std::uint16_t keysize,
                        const std::vector<Bytes>& sorted_keys, Bytes& image);

// Record file image holding the records in the order given; each record is
// padded with zero bytes to recsize. Returns "" or the reason.
std::string build_record_file(std::uint16_t recsize, const Rows& records, Bytes& image);
std::string build_record_file(std::uint16_t recsize, const std::vector<Bytes>& records,
                              Bytes& image);

// The key field of a keyed record file: bytes [offset, offset + len) of each
// record's data. By default the lock-out database's name field.
struct KeyField {
  std::uint16_t offset = 0;
  std::uint16_t len = 31;
};

// Order of two field values of len bytes: negative, 0 or positive. It must be
// the order of the field's type as the reader compares it.
using ValueOrder = std::function<int(const std::uint8_t*, const std::uint8_t*, std::size_t)>;

// Unsigned byte by byte, zero bytes included: the order of byte-array fields
// such as the lock-out name.
int unsigned_bytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t len);

struct KeyedFiles {
  Bytes records;  // the record file
  Bytes index;    // its index, keysize field.len + CB_POSSIZE
};

// Both images of a keyed record file: records at positions 1, 2, ... in the
// order given (each zero-padded to recsize), and the index over `field`.
// Returns "" or the reason.
std::string build_keyed_files(std::uint16_t recsize, const KeyField& field,
                              const TreeShape& shape, const std::vector<Bytes>& records,
                              KeyedFiles& files, const ValueOrder& order = unsigned_bytes);

}  // namespace bulkload
