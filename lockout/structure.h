// The structure check of a lock-out database, made on the bytes of both
// files. It is the tool's one reader of the files' layout: `verify` reports
// its first fault, and the commands that rewrite the database take the names
// and records from it, so a damaged database is never silently rewritten.
//
// What a sound database is:
// - record file: a complete 20-byte header without the inconsistent bit, a
//   record size of at least the 31-byte name, whole records only, and a free
//   list whose blocks exist and do not repeat;
// - index file: a complete 30-byte header without the inconsistent bit, an
//   order of at least 2 whose block size fits 16 bits, 35-byte keys (the name
//   and a record position), whole blocks only, a free list as above, and a
//   header that agrees with the tree (empty tree: root, leaves, key count and
//   height all 0);
// - the tree: every node exists, is reached once and is not free; every node
//   holds 1 to order - 1 keys in strictly ascending key order, each within
//   the range that its parent's keys give it; the nodes of every level are
//   linked left and right in key order and end in 0 at both sides; leaves lie
//   exactly `height` levels down, internal nodes above them use child slots
//   0 to nkeys, leaves none; the header's first and last leaf and key count
//   match the leaf level;
// - each key's record position names a record of the record file that is
//   not free and whose first 31 bytes equal the key's name.
// Keys ascending strictly across the whole tree means each key is there once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder.h"
#include "names.h"

namespace lockout {

// The key size of the name index: the name and a 4-byte record position.
inline constexpr std::uint16_t kIndexKeySize = kNameLength + CB_POSSIZE;

struct IndexEntry {
  NameKey name;
  std::uint32_t position = 0;
};

struct DatabaseContents {
  std::uint16_t recsize = 0;
  std::int16_t order = 0;
  std::uint32_t height = 0;
  std::uint32_t record_count = 0;   // record blocks in the record file
  std::uint32_t index_blocks = 0;   // blocks of the index file
  std::vector<IndexEntry> entries;  // the index's keys in key order
  // Indexed by block number (entry 0 unused).
  std::vector<bool> free_records;   // on the record file's free list
  std::vector<bool> free_blocks;    // on the index's free list
  std::vector<bool> tree_blocks;    // nodes of the tree
  std::vector<std::uint32_t> leaves;  // the leaf level, left to right
};

// Checks both files. Returns "" with `contents` filled in, or the first fault
// as "FILE: what is wrong".
std::string check_structure(const Bytes& data, const Bytes& index, DatabaseContents& contents);

// What a database may still hold once its structure checks sound, and
// `verify` reports: a record that is not free but no key indexes (a listed
// name that can never be found) or more than one does, an index block that
// is neither a node nor free, a free record with bytes after its link,
// header status bits other than the inconsistent bit, a leaf child slot in
// use. Returns "" or the first finding, naming its record or block.
std::string check_completeness(const Bytes& data, const Bytes& index, const DatabaseContents& contents);

// The data bytes (recsize of them) of the record at `position`, which the
// check found valid.
const std::uint8_t* record_data(const Bytes& data, std::uint16_t recsize, std::uint32_t position);

}  // namespace lockout
