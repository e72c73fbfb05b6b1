// Opening, locking and closing record bases: every refusal leaves nothing
// open, the fixed lock order, and the lock-out check's sequence of calls.
#include "field_vector.h"
#include "testing/cb_test_support.h"

namespace {

// Exercises cbopen, cblock, rdlock and cbclose on a small database in real files, and looks at the
// handle tables beneath them as well as at return codes and errno. The fixture writes one record
// file with two indexes before each of its tests; a test then opens, locks, perhaps searches, and
// closes. Failures are provoked by bad field lists, by patching bytes in the files and by failing
// allocations. After a refused open or a full close the four handle tables must be zero again. The
// last tests check field lists without files and run the whole open, lock, search, unlock and
// close sequence on the lock-out database.
class RecordBase : public CbaseTest {
 protected:
  void SetUp() override {
    CbaseTest::SetUp();
    // Records of 40 bytes: a 31-byte name (key, NAMES.NDX), then a 4-byte
    // number (key, NUMBERS.NDX), then 5 bytes nobody reads.
    std::vector<Bytes> records;
    for (const char* n : {"CAROL", "ALICE", "BOB"}) {
      Bytes r = name(n);
      // The number is the name's first letter, low byte first: BOB gets 66, 0, 0, 0. Name and
      // number thus fill bytes 0 to 34.
      r.insert(r.end(), {uint8_t(n[0]), 0, 0, 0});
      r.resize(40, 0xEE);
      records.push_back(r);
    }
    write_database("PEOPLE.DAT", "NAMES.NDX", 40, {0, 31}, records);
    // Writes PEOPLE.DAT a second time with the same records, so record positions agree with both
    // indexes: CAROL 1, ALICE 2, BOB 3.
    write_database("PEOPLE.DAT", "NUMBERS.NDX", 40, {31, 4}, records);
  }
  // Compares whole entries with zero, not just their open flags, so a stale pointer or count left
  // in a freed entry counts as a leak too. It covers each layer, since a failed open may leak in a
  // lower table while cbb looks free.
  static bool nothing_open() {
    for (const cbase_t& e : cbb)
      if (!is_all_zero(&e, sizeof e)) return false;
    for (const lseq_t& e : lsb)
      if (!is_all_zero(&e, sizeof e)) return false;
    for (const btree_t& e : btb)
      if (!is_all_zero(&e, sizeof e)) return false;
    for (const BLKFILE& e : biob)
      if (!is_all_zero(&e, sizeof e)) return false;
    return true;
  }

  std::vector<cbfield_t> fields = {key_field(0, 31, t_ucharv, "NAMES.NDX"),
                                   key_field(31, 4, t_ulong, "NUMBERS.NDX"), plain_field(35, 5)};
};

TEST_F(RecordBase, OpensTheRecordFileAndAnIndexPerKeyField) {
  cbase_t* cbp = cbopen("PEOPLE.DAT", "r", 3, fields.data());
  ASSERT_NE(cbp, nullptr) << errno;
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(cbp, &cbb[0]);
  EXPECT_EQ(cbp->flags, CB_READ);
  EXPECT_EQ(cbp->nfields, 3);
  EXPECT_EQ(cbp->recfile, &lsb[0]);
  EXPECT_EQ(cbp->indexes[0], &btb[0]);
  EXPECT_EQ(cbp->indexes[1], &btb[1]);
  // Field 2 is no key: cbopen skips it and its slot keeps the null of the zeroed array. Indexes
  // are numbered by field, not packed.
  EXPECT_EQ(cbp->indexes[2], nullptr);
  EXPECT_EQ(cbp->indexes[1]->flags, BT_READ);
  EXPECT_EQ(cbp->indexes[1]->nfields, 2);
  // An index key is the field's value followed by the record position: 4 bytes of number at offset
  // 0, then the position at offset 4, ordered by cbrposcmp.
  EXPECT_EQ(cbp->indexes[1]->fields[0].len, 4);
  EXPECT_EQ(cbp->indexes[1]->fields[1].offset, 4);
  EXPECT_EQ(cbp->indexes[1]->fields[1].cmp, cbrposcmp);
  fields[0].ndxname[0] = 'X';  // the handle has its own copy
  EXPECT_STREQ(cbp->fields[0].ndxname, "NAMES.NDX");
  // A search without a read lock would fail with CB_ENOLOCK.
  ASSERT_EQ(cblock(cbp, LK_READ), 0);
  const uint8_t number[] = {'B', 0, 0, 0};
  EXPECT_EQ(cbkeysrch(cbp, 1, number), 1);
  EXPECT_EQ(cbp->recfile->curpos, 3u);
  EXPECT_EQ(cbclose(cbp), 0);
  EXPECT_TRUE(nothing_open());
}

TEST_F(RecordBase, RefusesBadOpensAndLeavesNothingOpen) {
  auto with = [&](size_t i, cbfield_t f) {
    std::vector<cbfield_t> changed = fields;
    changed[i] = f;
    return changed;
  };
  cbfield_t unterminated = fields[0];
  // Leaves no terminating NUL in the array, so the name could not be handed on as a C string.
  std::memset(unterminated.ndxname, 'N', sizeof unterminated.ndxname);
  // In a 40-byte record, a field at 35 of 6 bytes would end at 41, and one at 34 would begin in
  // the last byte of the number. With the second index missing, the record file and the first
  // index are already open and must be given back.
  const struct {
    const char* what;
    const char* file;
    const char* mode;
    std::vector<cbfield_t> list;
    int error;
  } cases[] = {
      {"mode w+", "PEOPLE.DAT", "w+", fields, EINVAL},
      {"mode c", "PEOPLE.DAT", "c", fields, EINVAL},
      {"no record file", "NOBODY.DAT", "r", fields, ENOENT},
      {"key field without index name", "PEOPLE.DAT", "r", with(0, key_field(0, 31, t_ucharv, "")), EINVAL},
      {"index name without its end", "PEOPLE.DAT", "r", with(0, unterminated), EINVAL},
      {"field past the record", "PEOPLE.DAT", "r", with(2, plain_field(35, 6)), EINVAL},
      {"type 27", "PEOPLE.DAT", "r", with(2, plain_field(35, 5, 27)), EINVAL},
      {"type -1", "PEOPLE.DAT", "r", with(2, plain_field(35, 5, -1)), EINVAL},
      {"starts inside the previous", "PEOPLE.DAT", "r", with(2, plain_field(34, 5)), EINVAL},
      {"unknown flag", "PEOPLE.DAT", "r", with(2, cbfield_t{35, 5, t_bin, 4, {}}), EINVAL},
      {"first index missing", "PEOPLE.DAT", "r", with(0, key_field(0, 31, t_ucharv, "GONE.NDX")),
       ENOENT},
      {"second index missing", "PEOPLE.DAT", "r+",
       with(1, key_field(31, 4, t_ulong, "GONE.NDX")), ENOENT},
      {"index keys shorter than field + 4", "PEOPLE.DAT", "r",
       with(0, key_field(0, 32, t_ucharv, "NAMES.NDX")), EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cbopen(c.file, c.mode, static_cast<int>(c.list.size()), c.list.data()), nullptr);
    EXPECT_EQ(errno, c.error);
    EXPECT_TRUE(nothing_open());
  }
  // A count of 0 and a null list are refused before a table entry is claimed; the null file name
  // below passes that first check and is refused further on.
  EXPECT_EQ(cbopen("PEOPLE.DAT", "r", 0, fields.data()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(cbopen("PEOPLE.DAT", "r", 1, nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(cbopen(nullptr, "r", 1, fields.data()), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(RecordBase, FilesMarkedInconsistentAreReportedAsTheRecordBasesOwn) {
  const struct {
    const char* file;
    // Place of the 16-bit mark in the file: 1 makes it inconsistent, 0 clears it.
    long offset;
  } marks[] = {{"PEOPLE.DAT", 6}, {"NUMBERS.NDX", 8}};
  for (const auto& m : marks) {
    SCOPED_TRACE(m.file);
    patch_bytes(m.file, m.offset, le16(1));
    EXPECT_EQ(cbopen("PEOPLE.DAT", "r+", 3, fields.data()), nullptr);
    EXPECT_EQ(errno, CB_ECORRUPT);
    EXPECT_TRUE(nothing_open());
    patch_bytes(m.file, m.offset, le16(0));

    // Marked while open: the next lock from unlocked fails the same way.
    cbase_t* cbp = cbopen("PEOPLE.DAT", "r+", 3, fields.data());
    ASSERT_NE(cbp, nullptr);
    patch_bytes(m.file, m.offset, le16(1));
    EXPECT_EQ(cblock(cbp, LK_WRITE), -1);
    EXPECT_EQ(errno, CB_ECORRUPT);
    // cblock changes the flags only after every part has its lock. With NUMBERS.NDX marked, the
    // record file and first index may stay locked, which the unlock inside cbclose undoes.
    EXPECT_EQ(cbp->flags, CB_READ | CB_WRITE);
    patch_bytes(m.file, m.offset, le16(0));
    EXPECT_EQ(cbclose(cbp), 0);
  }
}

TEST_F(RecordBase, LocksTheRecordFileFirstAndTheIndexesInFieldOrder) {
  cbase_t* cbp = cbopen("PEOPLE.DAT", "r+", 3, fields.data());
  ASSERT_NE(cbp, nullptr);
  // The second index fails its lock: the parts before it are locked, the
  // record base's flags are not.
  patch_bytes("NUMBERS.NDX", 8, le16(BTH_CORRUPT));
  EXPECT_EQ(cblock(cbp, LK_WRITE), -1);
  EXPECT_EQ(cbp->recfile->flags & LS_WRLOCKED, LS_WRLOCKED);
  EXPECT_EQ(cbp->indexes[0]->flags & BT_WRLOCKED, BT_WRLOCKED);
  EXPECT_EQ(cbp->indexes[1]->flags & BT_RDLOCKED, 0);
  EXPECT_EQ(cbp->flags, CB_READ | CB_WRITE);
  patch_bytes("NUMBERS.NDX", 8, le16(0));
  // The unlock works although the record base's own flags show no lock: it goes to each part
  // regardless, which is how a half-finished lock is undone.
  ASSERT_EQ(cblock(cbp, LK_UNLOCK), 0);

  ASSERT_EQ(cblock(cbp, LK_WRITE), 0);
  EXPECT_EQ(cbp->flags, CB_READ | CB_WRITE | CB_RDLOCKED | CB_WRLOCKED);
  // Steps down from write to read without an unlock between: both lock bits are cleared, then the
  // read bit alone is set.
  ASSERT_EQ(cblock(cbp, LK_READ_ALT), 0);
  EXPECT_EQ(cbp->flags, CB_READ | CB_WRITE | CB_RDLOCKED);
  EXPECT_EQ(cbp->indexes[1]->flags & (BT_RDLOCKED | BT_WRLOCKED), BT_RDLOCKED);

  // Unlocking goes from the last index back to the record file: with the
  // last index closed behind the record base's back, the unlock stops there
  // and leaves the first index and the record file locked.
  ASSERT_EQ(btclose(cbp->indexes[1]), 0);
  EXPECT_EQ(cblock(cbp, LK_UNLOCK), -1);
  EXPECT_EQ(errno, BT_ENOTOPEN);
  EXPECT_NE(cbp->indexes[0]->flags & BT_RDLOCKED, 0);
  EXPECT_NE(cbp->recfile->flags & LS_RDLOCKED, 0);
  cbp->indexes[1] = nullptr;  // as a close that got that far leaves it
  EXPECT_EQ(cblock(cbp, LK_READ), -1) << "a part is gone";
  EXPECT_EQ(errno, CB_ENOTOPEN);
  // With the slot null, the unlock skips the missing index and reaches the parts still locked, so
  // the close can finish.
  EXPECT_EQ(cbclose(cbp), 0);
  EXPECT_TRUE(nothing_open());
}

TEST_F(RecordBase, ChecksTheHandleAndTheLockType) {
  cbase_t* cbp = cbopen("PEOPLE.DAT", "r", 3, fields.data());
  ASSERT_NE(cbp, nullptr);
  cbase_t outside{};
  EXPECT_EQ(cblock(&outside, LK_READ), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(cblock(&cbb[1], LK_READ), -1);
  EXPECT_EQ(errno, CB_ENOTOPEN);
  for (int ltype : {5, -1}) {
    EXPECT_EQ(cblock(cbp, ltype), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  // The handle was opened with "r" and lacks CB_WRITE. The lock type is checked before any part is
  // touched.
  for (int ltype : {LK_WRITE, LK_WRITE_ALT}) {
    EXPECT_EQ(rdlock(cbp, ltype), -1) << "a code other than -1 ends the attempts";
    EXPECT_EQ(errno, CB_ENOTOPEN);
    EXPECT_EQ(cbp->recfile->flags & LS_RDLOCKED, 0) << "nothing locked";
  }
  EXPECT_EQ(cbclose(&outside), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(cbclose(&cbb[1]), -1);
  EXPECT_EQ(errno, CB_ENOTOPEN);
  EXPECT_EQ(cbclose(cbp), 0);
}

TEST_F(RecordBase, ClosingALockedRecordBaseUnlocksAndClosesEverything) {
  cbase_t* cbp = cbopen("PEOPLE.DAT", "r+", 3, fields.data());
  ASSERT_NE(cbp, nullptr);
  ASSERT_EQ(rdlock(cbp, LK_WRITE), 0);
  const Bytes alice = name("ALICE");
  // Sets the cursors of the index and the record file, so the close meets parts that are locked
  // and in use.
  ASSERT_EQ(cbkeysrch(cbp, 0, alice.data()), 1);
  EXPECT_EQ(cbclose(cbp), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_TRUE(nothing_open());
}

TEST_F(RecordBase, TwentyRecordBasesAtOnce) {
  // Without a key field no index is opened, so each record base takes a single record file and the
  // limit met is that of cbb.
  const std::vector<cbfield_t> no_keys = {plain_field(0, 40)};
  expect_table_fills(cbb, [&no_keys] { return cbopen("PEOPLE.DAT", "r", 1, no_keys.data()); }, cbclose, CB_ENOSLOT, 3);
}

TEST_F(RecordBase, EveryFailedAllocationLeavesNothingBehind) {
  for (long nth = 1;; ++nth) {
    rb_hook_fail_alloc(nth);
    cbase_t* cbp = cbopen("PEOPLE.DAT", "r+", 3, fields.data());
    // Success means the open needed fewer than nth allocations, so each one has had its turn to
    // fail and the loop can end.
    if (cbp != nullptr) {
      EXPECT_EQ(cbclose(cbp), 0);
      break;
    }
    EXPECT_EQ(errno, ENOMEM) << nth;
    // Stops at the first leak, as entries left over would spoil the later rounds.
    ASSERT_TRUE(nothing_open()) << nth;
  }
}

TEST(RecordBaseFields, AreCheckedAgainstTheRecordSize) {
  const cbfield_t key = key_field(0, 4, t_bin, "K.NDX");
  EXPECT_TRUE(cb_fvalid(4, 1, &key));
  EXPECT_FALSE(cb_fvalid(3, 1, &key)) << "records of fewer than 4 bytes";
  EXPECT_FALSE(cb_fvalid(65535, 1, nullptr));
  EXPECT_FALSE(cb_fvalid(65535, 0, &key));
  // In 16 bits 65535 + 65535 would wrap to 65534 and seem to fit; the true end is 131070.
  const cbfield_t far = plain_field(65535, 65535);
  EXPECT_FALSE(cb_fvalid(65535, 1, &far)) << "offset + len computed without overflow";
  // Flag 2 is accepted by itself and, without FLD_KEY, the empty index name does not matter.
  const cbfield_t flag2 = {0, 4, t_bin, 2, {}};
  EXPECT_TRUE(cb_fvalid(4, 1, &flag2));
}

// The lock-out check's calls in their order, on files whose names differ in
// case from the ones asked for.
TEST_F(CbaseTest, TheLockOutSequenceOnTheLockOutDatabase) {
  EXPECT_EQ(fldv[0].offset, 0);
  EXPECT_EQ(fldv[0].len, 31);
  EXPECT_EQ(fldv[0].type, t_ucharv);
  EXPECT_EQ(fldv[0].flags, FLD_KEY | 2);
  EXPECT_STREQ(fldv[0].ndxname, "VPLOKOUT.NDX");

  std::vector<Bytes> records = {name("JOHN SMITH")};
  write_database("vplokout.dat", "VplOkOut.Ndx", 31, {0, 31}, records);
  for (const char* asked : {"JOHN SMITH", "John Smith", "JOHN SMITHS"}) {
    cbase_t* cbp = cbopen("VPLOKOUT.DAT", "r+", 1, fldv);
    ASSERT_NE(cbp, nullptr) << errno;
    ASSERT_EQ(rdlock(cbp, LK_WRITE), 0);
    const Bytes value = name(asked);
    // All 31 bytes count, zero padding included. The other two names sort after the only record,
    // so they find nothing.
    EXPECT_EQ(cbkeysrch(cbp, 0, value.data()), std::string(asked) == "JOHN SMITH" ? 1 : 0);
    ASSERT_EQ(rdlock(cbp, LK_UNLOCK), 0);
    // The exact match had set the cursor to record 1; the unlock resets both cursors, so a
    // position must be used while the lock is held.
    EXPECT_EQ(cbp->recfile->curpos, 0u);
    EXPECT_EQ(cbp->indexes[0]->curblk, 0u);
    ASSERT_EQ(cbclose(cbp), 0);
  }
}

}  // namespace
