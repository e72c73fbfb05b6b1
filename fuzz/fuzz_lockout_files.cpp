// The lockout tool's own reader of the database files: the structure check
// behind every command, verify's further checks, and repair's salvage, on
// an arbitrary pair of files.
//
// Input: VPLOKOUT.DAT @@@@ VPLOKOUT.NDX. Whatever the bytes, nothing may
// crash or hang; a database the check accepts has, for every key, a record
// holding exactly that key's name; and what repair salvages builds a
// database that checks sound, verify's findings included, listing exactly
// the salvaged names.
#include <cstring>
#include <set>
#include <string>

#include "database.h"
#include "salvage.h"
#include "fuzz_input.h"
#include "structure.h"

using fuzz_support::require;

namespace {

lockout::Bytes bytes_of(const std::string& text) { return lockout::Bytes(text.begin(), text.end()); }

void check_accepted(const lockout::Bytes& data, const lockout::Bytes& index) {
  lockout::DatabaseContents contents;
  if (!lockout::check_structure(data, index, contents).empty()) return;
  for (const lockout::IndexEntry& entry : contents.entries) {
    require(entry.position >= 1 && entry.position <= contents.record_count, "accepted key outside the records");
    require(std::memcmp(lockout::record_data(data, contents.recsize, entry.position), entry.name.data(),
                        lockout::kNameLength) == 0,
            "accepted key's record holds another name");
  }
  lockout::check_completeness(data, index, contents);
}

void check_salvage(const lockout::Bytes& data, const lockout::Bytes& index) {
  lockout::Salvage salvage;
  lockout::salvage_names(data, index, salvage);
  std::set<std::string> names;
  for (const lockout::Bytes& record : salvage.records) {
    require(record.size() == salvage.recsize, "salvaged record of another size");
    const std::string name = lockout::key_name(record.data());
    require(lockout::name_fault(name).empty(), "salvaged an invalid name");
    require(names.insert(name).second, "salvaged a name twice");
  }
  const std::size_t kept = salvage.records.size();
  const lockout::Database rebuilt = lockout::Database::of_records(
      salvage.order != 0 ? salvage.order : lockout::kDefaultOrder, salvage.recsize, std::move(salvage.records));
  lockout::KeyedFiles files;
  require(rebuilt.build(files).empty(), "salvaged names cannot be built");
  lockout::DatabaseContents contents;
  require(lockout::check_structure(files.records, files.index, contents).empty(), "repaired database unsound");
  require(lockout::check_completeness(files.records, files.index, contents).empty(), "repaired database incomplete");
  require(contents.entries.size() == kept, "repaired database lists another number of names");
  for (const lockout::IndexEntry& entry : contents.entries)
    require(names.count(lockout::key_name(entry.name.data())) == 1, "repaired database lists a name not salvaged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz_support::split_input(data, size, 2);
  const lockout::Bytes dat = bytes_of(parts[0]), ndx = bytes_of(parts[1]);
  check_accepted(dat, ndx);
  check_salvage(dat, ndx);
  return 0;
}
