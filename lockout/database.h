// The lock-out database as the changing commands hold it: the records that
// the index lists, in record-position order, ready to be written anew.
//
// A database made by another tool keeps its record size, its index order and
// every record's bytes beyond the name; records drop out only when their
// name is removed, and new names get records of zero bytes after the name,
// appended after the existing ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder.h"
#include "database_files.h"
#include "names.h"
#include "structure.h"

namespace lockout {

// Children per index node for a new database: a node of 4070 bytes, just
// under a 4 KiB page, and three levels for a million names.
inline constexpr std::int16_t kDefaultOrder = 105;

// Why `order` cannot be used for a name index, or "".
std::string order_fault(long order);

class Database {
 public:
  // A database without names.
  explicit Database(std::int16_t order = kDefaultOrder);

  // Reads and checks the live files. Returns "" or the first fault.
  static std::string load(const DatabaseNames& names, Database& database);

  // A database of `records` (recsize bytes each, distinct names) at
  // positions 1, 2, ... in the order given.
  static Database of_records(std::int16_t order, std::uint16_t recsize, std::vector<Bytes> records);

  bool lists(const NameKey& name) const;

  // Lists every key not yet listed, each once, its new record appended in
  // key order. Returns, per key, whether it was added (false: it was listed
  // already, perhaps earlier in `keys`).
  std::vector<bool> add(const std::vector<NameKey>& keys);

  // The same for a long list, sorted in place and its repeats dropped on
  // the way; returns how many names were added.
  std::size_t import(std::vector<NameKey>& keys);

  // Takes every record of each name off. Returns, per key, whether it was
  // listed.
  std::vector<bool> remove(const std::vector<NameKey>& keys);

  // The two file images. Returns "" or why they cannot be built.
  std::string build(KeyedFiles& files) const;

 private:
  // Lists each of `names` (in key order, distinct) that is not listed yet;
  // per name, whether it was added.
  std::vector<bool> add_distinct(const std::vector<NameKey>& names);

  std::size_t record_count() const { return records_.size() / recsize_; }
  const std::uint8_t* record(std::size_t i) const { return records_.data() + i * recsize_; }

  // Both kept in step, so that writing needs no sort: the records, recsize_
  // bytes each one after another (a million of them in one allocation),
  // the one at position i + 1 at record(i); entries_ is the index over
  // them, in key order.
  std::uint16_t recsize_ = kNameLength;
  std::int16_t order_;
  Bytes records_;
  std::vector<IndexEntry> entries_;
};

}  // namespace lockout
