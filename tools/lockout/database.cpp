/*
 * Holds the lock-out database in memory as two views that must agree: records_, the whole records
 * in file order, and listed_, their names in key order. A load fills both from files that passed
 * the structure check, add and remove change both together, and build makes new file images from
 * records_ alone. Lookups are binary searches of listed_, so a change has to leave it sorted.
 */
#include "database.h"

#include <algorithm>

#include "structure.h"

namespace lockout {

std::string order_fault(long order) {
  // The cap comes before the narrowing to int: where long has 64 bits, 4294967299 would otherwise
  // become 3 and pass.
  if (order < 3 || index_block_size(static_cast<int>(std::min(order, 0x7FFFL)), kIndexKeySize) == 0)
    return "an index order is 3 to 1681";
  return "";
}

Database::Database(std::int16_t order) : order_(order) {}

std::string Database::load(const DatabaseNames& names, Database& database) {
  Bytes data, index;
  DatabaseContents contents;
  std::string why = read_database(names, data, index);
  if (why.empty()) why = check_structure(data, index, contents);
  // Up to here database is untouched, so a failed load leaves the caller's object as it was.
  if (!why.empty()) return why;

  // An order the builder cannot make (2) falls back to the default.
  database = Database(order_fault(contents.order).empty() ? contents.order : kDefaultOrder);
  database.recsize_ = contents.recsize;
  std::vector<std::uint32_t> positions;
  positions.reserve(contents.entries.size());
  for (const IndexEntry& entry : contents.entries) positions.push_back(entry.position);
  // Entries come in the index's order; sorting their positions puts the records back in file
  // order, which a later build starts from.
  std::sort(positions.begin(), positions.end());
  database.records_.reserve(positions.size());
  for (const std::uint32_t position : positions) {
    const std::uint8_t* record = record_data(data, contents.recsize, position);
    database.records_.emplace_back(record, record + contents.recsize);
  }
  database.listed_.reserve(contents.entries.size());
  for (const IndexEntry& entry : contents.entries) database.listed_.push_back(entry.name);
  return "";
}

bool Database::lists(const NameKey& name) const {
  return std::binary_search(listed_.begin(), listed_.end(), name);
}

std::vector<bool> Database::add(const std::vector<NameKey>& keys) {
  std::vector<bool> added(keys.size(), false);
  // Keys in key order, the first of equal keys first, to find each new
  // name's first occurrence.
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  // With B, A, B given and A already listed, order is 1, 0, 2 and only the first B is marked, so
  // the result is true, false, false.
  for (std::size_t i = 0; i < order.size(); ++i) {
    const NameKey& key = keys[order[i]];
    if ((i == 0 || keys[order[i - 1]] != key) && !lists(key)) added[order[i]] = true;
  }
  const std::size_t old_count = listed_.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!added[i]) continue;
    Bytes record(recsize_, 0);
    std::copy(keys[i].begin(), keys[i].end(), record.begin());
    records_.push_back(std::move(record));
    listed_.push_back(keys[i]);
  }
  // Only the new tail is unsorted, so it is sorted alone and then merged into the old names.
  std::sort(listed_.begin() + static_cast<std::ptrdiff_t>(old_count), listed_.end());
  std::inplace_merge(listed_.begin(), listed_.begin() + static_cast<std::ptrdiff_t>(old_count),
                     listed_.end());
  return added;
}

std::vector<bool> Database::remove(const std::vector<NameKey>& keys) {
  std::vector<bool> removed(keys.size(), false);
  std::vector<NameKey> doomed;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // doomed is still unsorted here, hence the linear search; it makes a repeated key report true
    // only once.
    if (!lists(keys[i]) || std::find(doomed.begin(), doomed.end(), keys[i]) != doomed.end())
      continue;
    removed[i] = true;
    doomed.push_back(keys[i]);
  }
  if (doomed.empty()) return removed;
  std::sort(doomed.begin(), doomed.end());
  auto is_doomed = [&](const NameKey& name) {
    return std::binary_search(doomed.begin(), doomed.end(), name);
  };
  std::erase_if(records_, [&](const Bytes& record) {
    NameKey name;
    std::copy_n(record.begin(), kNameLength, name.begin());
    return is_doomed(name);
  });
  std::erase_if(listed_, is_doomed);
  return removed;
}

std::string Database::build(KeyedFiles& files) const {
  TreeShape shape;
  shape.order = order_;
  return build_keyed_files(recsize_, KeyField{0, kNameLength}, shape, records_, files);
}

}  // namespace lockout
