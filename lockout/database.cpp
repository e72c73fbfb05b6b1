#include "database.h"

#include <algorithm>
#include <utility>

namespace lockout {
namespace {

bool by_name(const IndexEntry& entry, const NameKey& name) { return name_less(entry.name, name); }

// Renumbers the entries' record positions after records were dropped or
// the old file had gaps: `kept` lists the surviving old positions in
// ascending order, and old position kept[i] becomes i + 1. The order of
// equal names is kept, since the renumbering is monotonic.
void renumber(std::vector<IndexEntry>& entries, const std::vector<std::uint32_t>& kept) {
  for (IndexEntry& entry : entries) {
    const auto at = std::lower_bound(kept.begin(), kept.end(), entry.position);
    entry.position = static_cast<std::uint32_t>(at - kept.begin() + 1);
  }
}

}  // namespace

std::string order_fault(long order) {
  if (order < 3 || bt_blksize(static_cast<int>(std::min(order, 0x7FFFL)), kIndexKeySize) == 0)
    return "an index order is 3 to 1681";
  return "";
}

Database::Database(std::int16_t order) : order_(order) {}

std::string Database::load(const DatabaseNames& names, Database& database) {
  Bytes data, index;
  DatabaseContents contents;
  std::string why = read_database(names, data, index);
  if (why.empty()) why = check_structure(data, index, contents);
  if (!why.empty()) return why;

  // An order the builder cannot make (2) falls back to the default.
  database = Database(order_fault(contents.order).empty() ? contents.order : kDefaultOrder);
  database.recsize_ = contents.recsize;
  // Only the records the index lists belong to the database; they keep
  // their order and close up.
  std::vector<std::uint32_t> positions;
  positions.reserve(contents.entries.size());
  for (const IndexEntry& entry : contents.entries) positions.push_back(entry.position);
  std::sort(positions.begin(), positions.end());
  database.records_.reserve(positions.size() * contents.recsize);
  for (const std::uint32_t position : positions) {
    const std::uint8_t* record = record_data(data, contents.recsize, position);
    database.records_.insert(database.records_.end(), record, record + contents.recsize);
  }
  database.entries_ = std::move(contents.entries);
  if (!positions.empty() && positions.back() != positions.size()) renumber(database.entries_, positions);
  return "";
}

Database Database::of_records(std::int16_t order, std::uint16_t recsize, std::vector<Bytes> records) {
  Database database(order);
  database.recsize_ = recsize;
  database.records_.assign(records.size() * recsize, 0);
  for (std::size_t i = 0; i < records.size(); ++i)
    std::copy_n(records[i].begin(), std::min<std::size_t>(records[i].size(), recsize),
                database.records_.begin() + std::ptrdiff_t(i * recsize));
  database.entries_.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    IndexEntry entry;
    std::copy_n(database.record(i), kNameLength, entry.name.begin());
    entry.position = static_cast<std::uint32_t>(i + 1);
    database.entries_.push_back(entry);
  }
  std::sort(database.entries_.begin(), database.entries_.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return name_less(a.name, b.name); });
  return database;
}

bool Database::lists(const NameKey& name) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), name, by_name);
  return at != entries_.end() && name_equal(at->name, name);
}

std::vector<bool> Database::add(const std::vector<NameKey>& keys) {
  // The keys in key order, equal keys by their place in `keys`, so the
  // first of each is the one that counts.
  std::vector<std::pair<NameKey, std::size_t>> sorted;
  sorted.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) sorted.emplace_back(keys[i], i);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return name_less(a.first, b.first) || (name_equal(a.first, b.first) && a.second < b.second);
  });
  std::vector<NameKey> distinct;
  std::vector<std::size_t> place;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0 && name_equal(sorted[i - 1].first, sorted[i].first)) continue;
    distinct.push_back(sorted[i].first);
    place.push_back(sorted[i].second);
  }
  const std::vector<bool> listed_now = add_distinct(distinct);
  std::vector<bool> added(keys.size(), false);
  for (std::size_t i = 0; i < place.size(); ++i) added[place[i]] = listed_now[i];
  return added;
}

std::size_t Database::import(std::vector<NameKey>& keys) {
  // The keys themselves are sorted, 31 bytes each: a list of a million
  // needs no second copy of itself.
  std::sort(keys.begin(), keys.end(), [](const NameKey& a, const NameKey& b) { return name_less(a, b); });
  keys.erase(std::unique(keys.begin(), keys.end(), name_equal), keys.end());
  const std::vector<bool> added = add_distinct(keys);
  return static_cast<std::size_t>(std::count(added.begin(), added.end(), true));
}

std::vector<bool> Database::add_distinct(const std::vector<NameKey>& names) {
  std::vector<bool> added(names.size(), false);
  std::vector<IndexEntry> fresh;
  // Room for every name: the records grow without a copy of those before.
  records_.reserve(records_.size() + names.size() * recsize_);
  fresh.reserve(names.size());
  auto listed = entries_.begin();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const NameKey& name = names[i];
    listed = std::lower_bound(listed, entries_.end(), name, by_name);
    if (listed != entries_.end() && name_equal(listed->name, name)) continue;
    added[i] = true;
    records_.resize(records_.size() + recsize_, 0);
    std::copy(name.begin(), name.end(), records_.end() - recsize_);
    fresh.push_back({name, static_cast<std::uint32_t>(record_count())});
  }
  if (entries_.empty()) {
    entries_ = std::move(fresh);
  } else if (!fresh.empty()) {
    // New names are not listed, so merging by name alone keeps key order.
    std::vector<IndexEntry> merged;
    merged.reserve(entries_.size() + fresh.size());
    std::merge(entries_.begin(), entries_.end(), fresh.begin(), fresh.end(), std::back_inserter(merged),
               [](const IndexEntry& a, const IndexEntry& b) { return name_less(a.name, b.name); });
    entries_ = std::move(merged);
  }
  return added;
}

std::vector<bool> Database::remove(const std::vector<NameKey>& keys) {
  std::vector<bool> removed(keys.size(), false);
  std::vector<NameKey> doomed;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!lists(keys[i]) || std::find(doomed.begin(), doomed.end(), keys[i]) != doomed.end())
      continue;
    removed[i] = true;
    doomed.push_back(keys[i]);
  }
  if (doomed.empty()) return removed;
  std::sort(doomed.begin(), doomed.end(), name_less);
  auto is_doomed = [&](const NameKey& name) {
    return std::binary_search(doomed.begin(), doomed.end(), name, name_less);
  };

  std::vector<std::uint32_t> kept;
  Bytes records;
  for (std::size_t i = 0; i < record_count(); ++i) {
    NameKey name;
    std::copy_n(record(i), kNameLength, name.begin());
    if (is_doomed(name)) continue;
    kept.push_back(static_cast<std::uint32_t>(i + 1));
    records.insert(records.end(), record(i), record(i) + recsize_);
  }
  records_ = std::move(records);
  std::erase_if(entries_, [&](const IndexEntry& entry) { return is_doomed(entry.name); });
  renumber(entries_, kept);
  return removed;
}

std::string Database::build(KeyedFiles& files) const {
  files = {};
  if (std::string why = build_record_file(recsize_, Rows{records_.data(), record_count(), recsize_}, files.records);
      !why.empty())
    return why;
  Bytes keys(entries_.size() * kIndexKeySize);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::uint8_t* key = keys.data() + i * kIndexKeySize;
    std::copy(entries_[i].name.begin(), entries_[i].name.end(), key);
    rb_put32(key + kNameLength, entries_[i].position);
  }
  TreeShape shape;
  shape.order = order_;
  return build_index(shape, kIndexKeySize, Rows{keys.data(), entries_.size(), kIndexKeySize}, files.index);
}

}  // namespace lockout
