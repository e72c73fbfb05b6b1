// Key searches through the lock-out database and other record bases: which
// record each search lands on, duplicates, names that open a leaf, the
// checks before a search, and what a search reads.
#include "field_vector.h"
#include "testing/cb_test_support.h"

namespace {

class KeySearch : public CbaseTest {
 protected:
  void TearDown() override {
    close_left_open(cbp, cbclose);
    CbaseTest::TearDown();
  }
  void open_locked(const cbfield_t* fields = fldv, int nfields = 1) {
    cbp = cbopen("VPLOKOUT.DAT", "r+", nfields, fields);
    ASSERT_NE(cbp, nullptr) << errno;
    ASSERT_EQ(rdlock(cbp, LK_WRITE), 0);
  }
  int search(const std::string& text) {
    const Bytes value = name(text);
    return cbkeysrch(cbp, 0, value.data());
  }

  cbase_t* cbp = nullptr;
};

TEST_F(KeySearch, LandsOnTheMatchOrTheNextLargerName) {
  write_lockout({"MARY JONES", "JOHN SMITH", "ZED", "JOHN SMITH", "ALICE", "Bob"});
  open_locked();
  const struct {
    const char* asked;
    int found;
    uint32_t position;  // 0: no record
    const char* record;
  } cases[] = {
      {"JOHN SMITH", 1, 2, "JOHN SMITH"},  // present twice: the smaller position
      {"ALICE", 1, 5, "ALICE"},
      {"ZED", 1, 3, "ZED"},
      {"Bob", 1, 6, "Bob"},
      {"John Smith", 0, 1, "MARY JONES"},   // case counts: lower case sorts after
      {"JOHN SMITHS", 0, 1, "MARY JONES"},  // the trailing bytes count
      {"JOHN", 0, 2, "JOHN SMITH"},
      {"", 0, 5, "ALICE"},
      {"Zz", 0, 0, ""},                     // after every name: no record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(search(c.asked), c.found);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(cbp->recfile->curpos, c.position);
    EXPECT_EQ(current_record(cbp), name(c.record));
  }
}

TEST_F(KeySearch, AnEmptyDatabaseFindsNothing) {
  write_lockout({});
  open_locked();
  EXPECT_EQ(search("JOHN SMITH"), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(cbp->recfile->curpos, 0u);
}

// Index keys are name + position while searches use position 0, so the
// name that opens a leaf always sorts before its separator: the descent
// ends past the end of the leaf on its left and steps right.
TEST_F(KeySearch, NamesThatOpenALeafAreFoundThroughTheRightNeighbour) {
  auto key = [](const char* n, uint8_t pos) {
    Bytes k = name(n);
    k.insert(k.end(), {pos, 0, 0, 0});
    return k;
  };
  write_file("VPLOKOUT.NDX", example_index(key("ADAMS", 1), key("BAKER", 2), key("CLARK", 3)));
  bulkload::Bytes records;
  ASSERT_EQ(bulkload::build_record_file(31, {name("ADAMS"), name("BAKER"), name("CLARK")}, records),
            "");
  write_bytes("VPLOKOUT.DAT", records);
  open_locked();
  rb_hook_reset();
  EXPECT_EQ(search("BAKER"), 1);
  EXPECT_EQ(cbp->recfile->curpos, 2u);
  EXPECT_EQ(cbp->indexes[0]->curblk, 2u);
  EXPECT_EQ(rb_hook_file_reads(), 4u) << "root, leaf 1, leaf 2, record 2";
  EXPECT_EQ(search("ADAMS"), 1);
  EXPECT_EQ(search("CLARK"), 1);
  EXPECT_EQ(cbp->recfile->curpos, 3u);
}

// With an "r+" database each unlock empties the caches, so the reads of a
// search after a fresh lock are the ones it needs: a node per level and the
// record, and the next leaf for a name that opens a leaf.
TEST_F(KeySearch, EveryNameOfLargerDatabasesIsFoundWithBoundedReads) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("CALLER " + std::to_string(1000 + i * 7 % 300));
  for (bulkload::TreeShape shape : {bulkload::TreeShape{3}, bulkload::TreeShape{64},
                                   bulkload::TreeShape{5, 2, 3}}) {
    SCOPED_TRACE(shape.order);
    write_lockout(names, shape);
    open_locked();
    const uint32_t height = cbp->indexes[0]->hdr.height;
    unsigned long most = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(rdlock(cbp, LK_UNLOCK), 0);
      ASSERT_EQ(rdlock(cbp, LK_WRITE), 0);
      rb_hook_reset();
      ASSERT_EQ(search(names[i]), 1) << names[i];
      ASSERT_EQ(current_record(cbp), name(names[i]));
      const unsigned long reads = rb_hook_file_reads();
      ASSERT_GE(reads, height + 1u);
      ASSERT_LE(reads, height + 2u);
      most = std::max(most, reads);
    }
    EXPECT_EQ(most, height + 2u) << "some names open a leaf";
    EXPECT_EQ(cbclose(cbp), 0);
    cbp = nullptr;
  }
}

TEST_F(KeySearch, OrdersAKeyFieldByItsType) {
  // Records of a 2-byte tag (not a key) and a signed 16-bit key at offset 2.
  auto record = [](int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    return Bytes{'T', 'G', uint8_t(u), uint8_t(u >> 8)};
  };
  const bulkload::ValueOrder by_short = [](const uint8_t* a, const uint8_t* b, size_t n) {
    return shortcmp(a, b, n);
  };
  write_database("S.DAT", "S.NDX", 4, {2, 2}, {record(300), record(-2), record(5), record(-700)},
                 {3}, by_short);
  const cbfield_t fields[] = {plain_field(0, 2), key_field(2, 2, t_short, "S.NDX")};
  cbp = cbopen("S.DAT", "r", 2, fields);
  ASSERT_NE(cbp, nullptr) << errno;
  EXPECT_EQ(cbp->indexes[0], nullptr);
  ASSERT_EQ(cblock(cbp, LK_READ), 0);
  const struct {
    int16_t asked;
    int found;
    uint32_t position;
  } cases[] = {{-2, 1, 2}, {0, 0, 3}, {-1000, 0, 4}, {6, 0, 1}, {301, 0, 0}};
  for (const auto& c : cases) {
    const Bytes value = {uint8_t(uint16_t(c.asked)), uint8_t(uint16_t(c.asked) >> 8)};
    EXPECT_EQ(cbkeysrch(cbp, 1, value.data()), c.found) << c.asked;
    EXPECT_EQ(cbp->recfile->curpos, c.position) << c.asked;
  }
  EXPECT_EQ(cbkeysrch(cbp, 0, "TG"), -1);
  EXPECT_EQ(errno, CB_ENOTKEY);
}

TEST_F(KeySearch, ChecksTheHandleTheFieldAndTheLock) {
  write_lockout({"JOHN SMITH"});
  cbp = cbopen("VPLOKOUT.DAT", "r+", 1, fldv);
  ASSERT_NE(cbp, nullptr);
  const Bytes value = name("JOHN SMITH");
  EXPECT_EQ(cbkeysrch(cbp, 0, value.data()), -1);
  EXPECT_EQ(errno, CB_ENOLOCK);
  ASSERT_EQ(rdlock(cbp, LK_WRITE), 0);
  cbase_t outside{};
  const struct {
    const char* what;
    cbase_t* base;
    int field;
    const void* value;
    int error;
  } cases[] = {
      {"outside the table", &outside, 0, value.data(), EINVAL},
      {"a free entry", &cbb[CBOPEN_MAX - 1], 0, value.data(), CB_ENOTOPEN},
      {"null value", cbp, 0, nullptr, EINVAL},
      {"field -1", cbp, -1, value.data(), EINVAL},
      {"field nfields", cbp, 1, value.data(), EINVAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cbkeysrch(c.base, c.field, c.value), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
  EXPECT_EQ(cbkeysrch(cbp, 0, value.data()), 1);
}

TEST_F(KeySearch, AnIndexWhoseKeysAreLongerThanTheFieldIsRefusedAtTheSearch) {
  // Keys of 36 bytes under a 31-byte field: the index opens (its fields fit)
  // but a search could never set the extra byte.
  std::vector<Bytes> records = {Bytes(32, 'A')};
  write_database("VPLOKOUT.DAT", "VPLOKOUT.NDX", 32, {0, 32}, records);
  open_locked();
  EXPECT_EQ(search("AAAA"), -1);
  EXPECT_EQ(errno, CB_EINTERNAL);
}

TEST_F(KeySearch, AnEntryWithoutAUsableRecordPositionMovesNoCursor) {
  write_lockout({"ALICE", "BOB"});
  open_locked();
  ASSERT_EQ(search("BOB"), 1);
  ASSERT_EQ(cbp->recfile->curpos, 2u);
  ASSERT_EQ(cbclose(cbp), 0);
  cbp = nullptr;
  // Leaf 1 holds ALICE + 1 and BOB + 2 (order 3: two keys a leaf). Point
  // BOB's entry at position 0, then at a position past the record file.
  const long bob_position = 30 + 10 + 35 + 31;
  const struct {
    uint32_t position;
    int error;
  } cases[] = {{0, CB_EINTERNAL}, {3, B_EEOF}, {0xFFFFFFFF, B_EEOF}};
  for (const auto& c : cases) {
    patch_bytes("VPLOKOUT.NDX", bob_position, le32(c.position));
    open_locked();
    ASSERT_EQ(search("ALICE"), 1);
    EXPECT_EQ(search("BOB"), -1);
    EXPECT_EQ(errno, c.error) << c.position;
    if (c.error == CB_EINTERNAL) {
      EXPECT_EQ(cbp->recfile->curpos, 1u) << "cursor not moved";
    }
    EXPECT_EQ(cbclose(cbp), 0);
    cbp = nullptr;
  }
}

// A record size of 65535 makes record blocks of 65543 bytes (no 16-bit
// wrap to 7), so the one short record the file holds is past its end.
TEST_F(KeySearch, ARecordSizeNear65535FindsNoRecordPastTheEnd) {
  write_lockout({"JOHN SMITH"});
  patch_bytes("VPLOKOUT.DAT", 4, le16(65535));
  open_locked();
  EXPECT_EQ(search("JOHN SMITH"), -1);
  EXPECT_EQ(errno, B_EEOF);
  EXPECT_EQ(cbp->recfile->curpos, 1u);
}

TEST_F(KeySearch, TheSearchKeyIsFreedWhenTheSearchFails) {
  write_lockout({"ALICE"});
  open_locked();
  rb_hook_fail_alloc(1);
  EXPECT_EQ(search("ALICE"), -1);
  EXPECT_EQ(errno, ENOMEM);
  patch_bytes("VPLOKOUT.NDX", 10, le32(9));  // a root past the end, seen at the next lock
  ASSERT_EQ(rdlock(cbp, LK_UNLOCK), 0);
  ASSERT_EQ(rdlock(cbp, LK_WRITE), 0);
  EXPECT_EQ(search("ALICE"), -1);
  EXPECT_EQ(errno, B_EEOF);
}

TEST(RecordPositionOrder, ComparesUnsignedValuesAtAnyAddress) {
  const uint8_t bytes[] = {0xAA, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(cbrposcmp(bytes + 1, bytes + 5, 0), -1);
  EXPECT_EQ(cbrposcmp(bytes + 5, bytes + 1, 99), 1);
  EXPECT_EQ(cbrposcmp(bytes + 1, bytes + 1, 4), 0);
  EXPECT_EQ(cbrposcmp(bytes + 9, bytes + 1, 4), 1) << "0xFFFFFFFF is the largest";
}

}  // namespace
