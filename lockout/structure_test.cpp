// The structure check: every shape the builder makes is sound, and each kind
// of damage to either file is reported as the first fault.
#include "structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace lockout {
namespace {

// Pads the name with zero bytes up to the record size. The name must not be longer than that, as
// the copy does not check.
Bytes record_of(const std::string& name, std::uint16_t recsize = kNameLength) {
  Bytes record(recsize, 0);
  std::copy(name.begin(), name.end(), record.begin());
  return record;
}

// Builds a sound pair to test or to damage. Record positions follow the order of `names`, starting
// at 1. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
KeyedFiles build(const std::vector<std::string>& names, std::int16_t order) {
  std::vector<Bytes> records;
  for (const std::string& name : names) records.push_back(record_of(name));
  TreeShape shape;
  shape.order = order;
  KeyedFiles files;
  EXPECT_EQ(build_keyed_files(kNameLength, KeyField{}, shape, records, files), "");
  return files;
}

constexpr std::int16_t kOrder105 = 105;

TEST(StructureCheck, EveryBuiltShapeIsSoundAndListsItsKeysInOrder) {
  // Small orders make deep trees: at order 3 a leaf holds at most 2 keys, so 3 names already need
  // a second leaf. At order 105 a leaf holds up to 104, and 1000 names need at least 10 leaves.
  for (const std::int16_t order : {std::int16_t{3}, std::int16_t{4}, std::int16_t{5}, kOrder105}) {
    for (const std::size_t count : {0u, 1u, 2u, 3u, 50u, 1000u}) {
      std::vector<std::string> names;
      // Given in descending order, so record positions run against key order.
      for (std::size_t i = count; i > 0; --i) {
        char name[32];
        // The zeros in front make byte order agree with number order; without them 10 would sort
        // before 2.
        std::snprintf(name, sizeof name, "NAME %05zu", i);
        names.push_back(name);
      }
      const KeyedFiles files = build(names, order);
      DatabaseContents contents;
      // ASSERT, since the entries compared below are only complete when the check passes.
      ASSERT_EQ(check_structure(files.records, files.index, contents), "")
          << "order " << order << ", " << count << " names";
      ASSERT_EQ(contents.entries.size(), count);
      for (std::size_t k = 0; k < count; ++k) {
        // With 3 names the records hold 00003, 00002, 00001. Key 0 is then NAME 00001, which is
        // names[2] and lies at position 3.
        EXPECT_EQ(key_name(contents.entries[k].name.data()), names[count - 1 - k]);
        EXPECT_EQ(contents.entries[k].position, count - k);
      }
      EXPECT_EQ(contents.order, order);
      EXPECT_EQ(contents.recsize, kNameLength);
    }
  }
}

// The keys sort as OTHER at 2, SAME at 1, SAME at 3: the name decides first and the position only
// between equal names.
TEST(StructureCheck, EqualNamesAreSoundInRecordPositionOrder) {
  const KeyedFiles files = build({"SAME", "OTHER", "SAME"}, 3);
  DatabaseContents contents;
  ASSERT_EQ(check_structure(files.records, files.index, contents), "");
  ASSERT_EQ(contents.entries.size(), 3u);
  EXPECT_EQ(contents.entries[1].position, 1u);
  EXPECT_EQ(contents.entries[2].position, 3u);
}

// The three-name tree at order 3 (blocks of 92 bytes): leaf 1 {ALAN},
// leaf 2 {BETTY, CAROL}, root 3 {BETTY} over 1 and 2. Records ALAN, BETTY,
// CAROL at positions 1 to 3, 39 bytes each.
constexpr std::size_t kBlock = 92;
// Byte offset of block n behind the 30-byte index header: 30, 122 and 214 for the three nodes. The
// left link is at +0, the right link at +4 and the key count at +8.
constexpr std::size_t node(std::size_t n) { return 30 + (n - 1) * kBlock; }
// Keys begin after those 10 bytes and take 35 each, the record position being the 4 bytes at +31
// of a key. Key 2 of block 2 is at 122 + 10 + 35 = 167.
constexpr std::size_t key_slot(std::size_t n, std::size_t k) { return node(n) + 10 + (k - 1) * 35; }
// At order 3 the child slots follow room for 2 keys, 10 + 2 * 35 = 80, and three slots of 4 bytes
// fill the block to 92. These offsets hold for this order only.
constexpr std::size_t child_slot(std::size_t n, std::size_t c) { return node(n) + 80 + 4 * c; }
// Offset of a record's data, past the 20-byte header and the 8 bytes that open each block.
// record(p) - 8 is thus the block's start, where a free block keeps its link: for p = 2, 67 and
// 59.
constexpr std::size_t record(std::size_t p) { return 20 + (p - 1) * 39 + 8; }

// One way to break the sound three-name pair. `apply` changes the bytes in place, and `what` is
// only printed when the expected message does not appear.
struct Damage {
  const char* what;
  std::function<void(Bytes& data, Bytes& index)> apply;
  const char* fault;  // part of the message expected
};

// The cast lets rows store negative numbers: -1 is written as 65535 and read back as -1 where the
// field is signed.
void u16(Bytes& b, std::size_t at, int v) { rb_put16(b.data() + at, static_cast<std::uint16_t>(v)); }
void u32(Bytes& b, std::size_t at, std::uint32_t v) { rb_put32(b.data() + at, v); }

// A row must leave everything checked before its own fault intact, or an earlier message appears.
// So the rows that put a block on a free list also write 0 as its link, ending the list there. The
// order 1682 just misses the limit: blocks take 10 + 35 * (order - 1) + 4 * order bytes, which is
// 65573, while order 1681 gives 65534. Setting the root's separator to "CETTY" leaves ALAN in
// range on the left but puts BETTY below the range on the right.
const Damage kDamage[] = {
    {"record file cut inside its header", [](Bytes& d, Bytes&) { d.resize(19); },
     "VPLOKOUT.DAT: the file is shorter than its 20-byte header"},
    {"record file marked", [](Bytes& d, Bytes&) { u16(d, 6, 1); }, "VPLOKOUT.DAT: the file is marked inconsistent"},
    {"record size below the name", [](Bytes& d, Bytes&) { u16(d, 4, 30); }, "the record size 30"},
    {"record size near 65535", [](Bytes& d, Bytes&) { u16(d, 4, 65535); }, "DAT: the file ends in a partial block"},
    {"record file with a partial record", [](Bytes& d, Bytes&) { d.pop_back(); },
     "DAT: the file ends in a partial block: 38 bytes follow block 2"},
    {"record free list past the end", [](Bytes& d, Bytes&) { u32(d, 0, 4); }, "the free-block list names block 4"},
    {"record free list in a circle", [](Bytes& d, Bytes&) { u32(d, 0, 3); u32(d, record(3) - 8, 3); },
     "runs in a circle at block 3"},
    {"index cut inside its header", [](Bytes&, Bytes& i) { i.resize(29); },
     "VPLOKOUT.NDX: the file is shorter than its 30-byte header"},
    {"index marked", [](Bytes&, Bytes& i) { u16(i, 8, 1); }, "VPLOKOUT.NDX: the file is marked inconsistent"},
    {"order below 2", [](Bytes&, Bytes& i) { u16(i, 4, 1); }, "the order 1 cannot describe a tree"},
    {"negative order", [](Bytes&, Bytes& i) { u16(i, 4, -3); }, "the order -3 cannot describe a tree"},
    {"order whose block does not fit 16 bits", [](Bytes&, Bytes& i) { u16(i, 4, 1682); },
     "the order 1682 gives blocks larger than 65535 bytes"},
    {"key size of another field", [](Bytes&, Bytes& i) { u16(i, 6, 36); }, "the key size is 36"},
    {"index with a partial block", [](Bytes&, Bytes& i) { i.push_back(0); }, "NDX: the file ends in a partial block"},
    {"empty tree with a height", [](Bytes&, Bytes& i) { u32(i, 10, 0); }, "the tree is empty (root 0), but its header gives height 2"},
    {"root with height 0", [](Bytes&, Bytes& i) { u32(i, 26, 0); }, "the height 0 does not fit a tree of 3 blocks"},
    {"height far beyond the file", [](Bytes&, Bytes& i) { u32(i, 26, 4000000000u); },
     "the height 4000000000 does not fit a tree of 3 blocks"},
    {"height larger than the depth", [](Bytes&, Bytes& i) { u32(i, 26, 3); },
     "block 1 is a leaf at depth 2, but the tree's height is 3"},
    {"height smaller than the depth", [](Bytes&, Bytes& i) { u32(i, 26, 1); },
     "block 3 is not a leaf, though it lies at depth 1, the tree's height"},
    {"root past the end", [](Bytes&, Bytes& i) { u32(i, 10, 7); }, "names block 7 at depth 1"},
    {"child link past the end", [](Bytes&, Bytes& i) { u32(i, child_slot(3, 1), 99); },
     "names block 99 at depth 2"},
    {"child link 0 above the leaves", [](Bytes&, Bytes& i) { u32(i, child_slot(3, 1), 0); },
     "block 3 has child slot 1 set to 0"},
    {"child link back to the root", [](Bytes&, Bytes& i) { u32(i, child_slot(3, 1), 3); },
     "block 3 is reached twice"},
    {"tree block on the free list", [](Bytes&, Bytes& i) { u32(i, 0, 2); u32(i, node(2), 0); },
     "block 2 is in the tree and on the free-block list"},
    {"negative key count", [](Bytes&, Bytes& i) { u16(i, node(1) + 8, -1); }, "block 1 holds -1 keys"},
    {"key count 32767", [](Bytes&, Bytes& i) { u16(i, node(2) + 8, 32767); }, "block 2 holds 32767 keys"},
    {"key count above order - 1", [](Bytes&, Bytes& i) { u16(i, node(2) + 8, 3); }, "block 2 holds 3 keys"},
    {"leaf without keys", [](Bytes&, Bytes& i) { u16(i, node(2) + 8, 0); }, "block 2 holds 0 keys"},
    {"neighbour link past the end", [](Bytes&, Bytes& i) { u32(i, node(2) + 4, 99); },
     "block 2 links right to block 99, but its level says 0"},
    {"left link that skips a node", [](Bytes&, Bytes& i) { u32(i, node(2), 0); }, "block 2 links left to block 0, but its level says 1"},
    {"keys out of order in a leaf",
     [](Bytes&, Bytes& i) { std::swap_ranges(i.begin() + key_slot(2, 1), i.begin() + key_slot(2, 2),
                                             i.begin() + key_slot(2, 2)); },
     "block 2 holds key 2 out of order: it does not come after key 1"},
    {"separator above its right subtree", [](Bytes&, Bytes& i) { i[key_slot(3, 1)] = 'C'; },
     "block 2 holds key 1 \"BETTY\", which lies outside the range"},
    {"leaf with a child", [](Bytes&, Bytes& i) { u32(i, child_slot(1, 1), 2); },
     "block 1 is a leaf with child slot 1 in use"},
    {"first leaf wrong", [](Bytes&, Bytes& i) { u32(i, 14, 2); }, "first leaf is block 2"},
    {"last leaf wrong", [](Bytes&, Bytes& i) { u32(i, 18, 1); }, "last leaf is block 1"},
    {"key count wrong", [](Bytes&, Bytes& i) { u32(i, 22, 4); }, "the header counts 4 keys, but the leaves hold 3"},
    {"record position 0", [](Bytes&, Bytes& i) { u32(i, key_slot(1, 1) + 31, 0); },
     "key 1 \"ALAN\" holds no record position"},
    {"record position past the end", [](Bytes&, Bytes& i) { u32(i, key_slot(2, 2) + 31, 9); },
     "key 3 \"CAROL\" names record 9, past the end of VPLOKOUT.DAT (3 records)"},
    {"record on the free list", [](Bytes& d, Bytes&) { u32(d, 0, 2); u32(d, record(2) - 8, 0); },
     "key 2 \"BETTY\" names record 2, which is a free block"},
    {"record holding another name", [](Bytes& d, Bytes&) { d[record(2)] = 'X'; },
     "key 2 \"BETTY\" names record 2, which holds the name \"XETTY\""},
    // The bytes that differ show, a zero byte among them.
    {"key with bytes after its name", [](Bytes&, Bytes& i) { i[key_slot(2, 1) + 6] = 'X'; },
     "key 2 \"BETTY\\x00X\" names record 2, which holds the name \"BETTY\""},
    {"record with a byte outside ASCII", [](Bytes& d, Bytes&) { d[record(2) + 1] = char(0xC9); },
     "key 2 \"BETTY\" names record 2, which holds the name \"B\\xC9TTY\""},
};

TEST(StructureCheck, ReportsTheFirstFaultOfEachKindOfDamage) {
  const KeyedFiles sound = build({"ALAN", "BETTY", "CAROL"}, 3);
  // The offsets above assume exactly three blocks, 306 bytes in all. If the builder laid the tree
  // out differently, the rows would change the wrong bytes, so the test stops here.
  ASSERT_EQ(sound.index.size(), 30 + 3 * kBlock);
  for (const Damage& damage : kDamage) {
    // Fresh copies for each row, so no damage carries over into the next.
    Bytes data = sound.records, index = sound.index;
    damage.apply(data, index);
    DatabaseContents contents;
    const std::string fault = check_structure(data, index, contents);
    // Looks for part of the message only. Damage that goes unnoticed gives "", which contains none
    // of the expected texts, and so fails too; EXPECT lets the remaining rows run.
    EXPECT_NE(fault.find(damage.fault), std::string::npos)
        << damage.what << ": got \"" << fault << "\"";
  }
}

}  // namespace
}  // namespace lockout
