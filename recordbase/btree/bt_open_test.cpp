// Opening and closing index files: every refusal leaves nothing open, the
// table's limit, and field lists checked against the key size.
#include "testing/bt_test_support.h"

namespace {

class BtreeOpen : public BtreeTest {
 protected:
  const Bytes k1 = text_key("ADAMS", 35), k2 = text_key("BAKER", 35), k3 = text_key("CLARK", 35);
  std::vector<btfield_t> fields = whole_key(35);
};

TEST_F(BtreeOpen, RefusesFilesItCannotReadAndLeavesNothingOpen) {
  const struct {
    const char* what;
    long offset;  // patched into the example file; -1 = no patch
    Bytes bytes;
    size_t length;  // the file cut to this length; 0 = whole
    int error;
  } cases[] = {
      {"header cut short", -1, {}, 29, BT_EEOF},
      {"no header at all", -1, {}, 1, BT_EEOF},
      {"marked inconsistent", 8, le16(BTH_CORRUPT), 0, BT_ECORRUPT},
      {"other status bits too", 8, le16(0x8001), 0, BT_ECORRUPT},
      {"order 1", 4, le16(1), 0, EINVAL},
      {"order 0", 4, le16(0), 0, EINVAL},
      {"negative order", 4, le16(0xFFFB), 0, EINVAL},
      {"node size past 16 bits", 4, le16(32767), 0, EINVAL},
      {"key size 0", 6, le16(0), 0, EINVAL},
      {"key shorter than the fields", 6, le16(34), 0, EINVAL},
      {"more levels than blocks", 26, le32(4), 0, BT_EINTERNAL},
      {"a height no file holds", 26, le32(0xFFFFFFFF), 0, BT_EINTERNAL},
      {"any height in a header-only file", 26, le32(1), 30, BT_EINTERNAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FileImage image = example_index(k1, k2, k3);
    if (c.length) image.resize(c.length);
    write_file("T.NDX", image);
    if (c.offset >= 0) patch_bytes("T.NDX", c.offset, c.bytes);
    rb_hook_reset();
    EXPECT_EQ(btopen("T.NDX", "r+", 1, fields.data()), nullptr);
    EXPECT_EQ(errno, c.error);
    for (const btree_t& entry : btb) EXPECT_TRUE(is_all_zero(&entry, sizeof entry));
    for (const BLKFILE& entry : biob) EXPECT_TRUE(is_all_zero(&entry, sizeof entry));
  }
}

TEST_F(BtreeOpen, RefusesBadArgumentsBeforeTakingAnEntry) {
  write_file("T.NDX", example_index(k1, k2, k3));
  EXPECT_EQ(btopen(nullptr, "r", 1, fields.data()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(btopen("T.NDX", nullptr, 1, fields.data()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  for (const char* mode : {"w+", "c", "rb", ""}) {
    EXPECT_EQ(btopen("T.NDX", mode, 1, fields.data()), nullptr);
    EXPECT_EQ(errno, EINVAL) << mode;
  }
  EXPECT_EQ(btopen("MISSING.NDX", "r", 1, fields.data()), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(btopen("T.NDX", "r", 0, fields.data()), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(btopen("T.NDX", "r", 1, nullptr), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(BtreeOpen, FindsTheFileWhateverTheCaseOfItsName) {
  write_file("vplokout.ndx", example_index(k1, k2, k3));
  btree_t* btp = btopen("VPLOKOUT.NDX", "r", 1, fields.data());
  ASSERT_NE(btp, nullptr);
  EXPECT_EQ(btp->hdr.root, 3u);
  EXPECT_EQ(btclose(btp), 0);
}

TEST_F(BtreeOpen, OpensAnEmptyTreeOfThirtyBytes) {
  write_file("E.NDX", FileImage().u32(0).u16(3).u16(35).u16(0).fill(20, 0));
  btree_t* btp = btopen("E.NDX", "r+", 1, fields.data());
  ASSERT_NE(btp, nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(btp->flags, BT_READ | BT_WRITE);
  EXPECT_EQ(btp->curblk, 0u);
  EXPECT_EQ(btp->path[0].blk, 0u);
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  const Bytes key = text_key("ANYONE", 35);
  EXPECT_EQ(btsearch(btp, key.data()), 0);
  EXPECT_EQ(btp->curblk, 0u);
  EXPECT_EQ(btnext(btp), 0);
  EXPECT_EQ(btp->curblk, 0u);
  Bytes out(35, 'x');
  EXPECT_EQ(btgetk(btp, out.data()), -1);
  EXPECT_EQ(errno, BT_ENOCUR);
  EXPECT_EQ(out, Bytes(35, 0));
  EXPECT_EQ(btclose(btp), 0);
}

TEST_F(BtreeOpen, TwentyHandlesAtOnce) {
  write_file("T.NDX", example_index(k1, k2, k3));
  expect_table_fills(btb, [this] { return btopen("T.NDX", "r", 1, fields.data()); }, btclose, BT_ENOSLOT, 7);
}

TEST_F(BtreeOpen, EveryFailedAllocationLeavesNothingBehind) {
  write_file("T.NDX", example_index(k1, k2, k3));
  for (long nth = 1;; ++nth) {
    rb_hook_fail_alloc(nth);
    btree_t* btp = btopen("T.NDX", "r", 1, fields.data());
    if (btp != nullptr) {
      ASSERT_GT(nth, 3) << "fields, path and the node's three allocations come first";
      EXPECT_EQ(btclose(btp), 0);
      break;
    }
    EXPECT_EQ(errno, ENOMEM) << nth;
    for (const btree_t& entry : btb) EXPECT_TRUE(is_all_zero(&entry, sizeof entry));
    for (const BLKFILE& entry : biob) EXPECT_TRUE(is_all_zero(&entry, sizeof entry));
  }
}

TEST_F(BtreeOpen, KeepsItsOwnCopyOfTheFields) {
  write_file("T.NDX", example_index(k1, k2, k3));
  btree_t* btp = btopen("T.NDX", "r", 1, fields.data());
  ASSERT_NE(btp, nullptr);
  fields[0] = btfield_t{};
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  EXPECT_EQ(btsearch(btp, k3.data()), 1);
  EXPECT_EQ(btclose(btp), 0);
}

TEST(FieldList, IsCheckedAgainstTheKeySize) {
  const cbcmp_t c = ucharvcmp;
  const struct {
    const char* what;
    uint16_t keysize;
    std::vector<btfield_t> fields;
    bool valid;
  } cases[] = {
      {"whole key", 35, {{0, 35, c, BTF_ASC}}, true},
      {"gaps and no flags", 10, {{1, 2, c, 0}, {5, 5, c, BTF_DESC}}, true},
      {"last field one byte past", 35, {{0, 31, c, 1}, {31, 5, c, 1}}, false},
      {"overlapping", 10, {{0, 4, c, 1}, {3, 2, c, 1}}, false},
      {"out of order", 10, {{5, 2, c, 1}, {0, 2, c, 1}}, false},
      {"empty field", 10, {{0, 0, c, 1}}, false},
      {"no comparison", 10, {{0, 1, nullptr, 1}}, false},
      {"unknown flag", 10, {{0, 1, c, 4}}, false},
      {"key size 0", 0, {{0, 1, c, 1}}, false},
      {"offset + len past 16 bits", 65535, {{65535, 65535, c, 1}}, false},
  };
  for (const auto& t : cases)
    EXPECT_EQ(bt_fvalid(t.keysize, static_cast<int>(t.fields.size()), t.fields.data()), t.valid)
        << t.what;
  const btfield_t one{0, 1, c, 1};
  EXPECT_FALSE(bt_fvalid(10, 0, &one));
  EXPECT_FALSE(bt_fvalid(10, -1, &one));
  EXPECT_FALSE(bt_fvalid(10, 1, nullptr));
}

}  // namespace
