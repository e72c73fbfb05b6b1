// The database as the changing commands rewrite it.
#include "database.h"

#include <gtest/gtest.h>

#include <cstring>

#include "structure.h"
#include "support.h"

namespace lockout {
namespace {

std::vector<NameKey> keys(const std::vector<std::string>& names) {
  std::vector<NameKey> out;
  for (const std::string& name : names) out.push_back(name_key(name));
  return out;
}

// Builds the record and index files and reads them back through the structure check, so each
// caller's assertions rest on a pair that passed it. EXPECT is used because ASSERT's bare return
// does not compile in a function that returns a value. The files stay with the caller, which may
// read records from them.
DatabaseContents contents_of(const Database& database, KeyedFiles& files) {
  EXPECT_EQ(database.build(files), "");
  DatabaseContents contents;
  EXPECT_EQ(check_structure(files.records, files.index, contents), "");
  return contents;
}

TEST(Database, AddsEachNewNameOnceAndRemovesEveryRecordOfAName) {
  Database database;
  // The answers stand in the order of the names: the second JOHN SMITH repeats the first and gives
  // false, while John Smith differs in letter case and counts as a new name.
  EXPECT_EQ(database.add(keys({"JOHN SMITH", "ANN", "JOHN SMITH", "John Smith"})),
            (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(database.add(keys({"ANN", "ZED"})), (std::vector<bool>{false, true}));
  EXPECT_TRUE(database.lists(name_key("John Smith")));
  EXPECT_FALSE(database.lists(name_key("JOHN SMITHS")));
  // ANN was asked for twice but added once, so the first ANN here removes its record and the
  // second finds nothing.
  EXPECT_EQ(database.remove(keys({"ANN", "NOBODY", "ANN"})), (std::vector<bool>{true, false, false}));
  KeyedFiles files;
  const DatabaseContents contents = contents_of(database, files);
  ASSERT_EQ(contents.entries.size(), 3u);
  // Upper case sorts first, since 'O' (0x4F) is below 'o' (0x6F).
  EXPECT_EQ(key_name(contents.entries[0].name.data()), "JOHN SMITH");
  EXPECT_EQ(key_name(contents.entries[1].name.data()), "John Smith");
  EXPECT_EQ(key_name(contents.entries[2].name.data()), "ZED");
  EXPECT_EQ(contents.order, kDefaultOrder);
}

// Another tool's database: 40-byte records carrying data after the name, a
// name listed twice, order 4.
TEST(Database, RewritingKeepsRecordSizeOrderAndTheBytesBeyondTheName) {
  std::vector<Bytes> records;
  for (const char* name : {"CAROL", "ALAN", "CAROL", "BETTY"}) {
    Bytes record(40, 0);
    std::copy(name, name + std::strlen(name), record.begin());
    // Marks the nine bytes past the name with values drawn from its first letter: for CAROL byte
    // 31 is 67 + 31 = 98, for ALAN 65 + 31 = 96.
    for (std::size_t i = 31; i < 40; ++i) record[i] = static_cast<std::uint8_t>(name[0] + i);
    records.push_back(record);
  }
  TreeShape shape;
  shape.order = 4;
  KeyedFiles foreign;
  ASSERT_EQ(build_keyed_files(40, KeyField{}, shape, records, foreign), "");
  vpltest::TempDir dir;
  const DatabaseNames names{{dir.file("VPLOKOUT.DAT"), kDataStatusOffset},
                            {dir.file("VPLOKOUT.NDX"), kIndexStatusOffset}};
  vpltest::write_file(names.data.live, std::string(foreign.records.begin(), foreign.records.end()));
  vpltest::write_file(names.index.live, std::string(foreign.index.begin(), foreign.index.end()));

  Database database;
  ASSERT_EQ(Database::load(names, database), "");
  database.remove(keys({"ALAN"}));
  database.add(keys({"DAVE"}));
  KeyedFiles files;
  const DatabaseContents contents = contents_of(database, files);
  EXPECT_EQ(contents.recsize, 40);
  EXPECT_EQ(contents.order, 4);
  // Records keep their relative order: CAROL, CAROL, BETTY, then DAVE.
  ASSERT_EQ(contents.record_count, 4u);
  // Record positions count from 1 and the vector from 0, so record 1 is compared with records[0].
  // With ALAN gone, record 2 is the second CAROL.
  const auto record = [&](std::uint32_t position) {
    const std::uint8_t* at = record_data(files.records, 40, position);
    return Bytes(at, at + 40);
  };
  EXPECT_EQ(record(1), records[0]);
  EXPECT_EQ(record(2), records[2]);
  EXPECT_EQ(record(3), records[3]);
  // An added record has zeros in all bytes after its name, up to the record size of 40.
  Bytes dave(40, 0);
  std::copy_n("DAVE", 4, dave.begin());
  EXPECT_EQ(record(4), dave);
}

TEST(Database, LoadRefusesADamagedDatabase) {
  vpltest::TempDir dir;
  const DatabaseNames names{{dir.file("VPLOKOUT.DAT"), kDataStatusOffset},
                            {dir.file("VPLOKOUT.NDX"), kIndexStatusOffset}};
  vpltest::write_file(names.data.live, std::string(20, '\0'));
  vpltest::write_file(names.index.live, std::string(10, '\0'));
  Database database;
  // Searched for rather than compared whole, because the temporary directory's path comes before
  // the file name.
  EXPECT_NE(Database::load(names, database).find("VPLOKOUT.DAT: the record size 0"), std::string::npos);
}

}  // namespace
}  // namespace lockout
