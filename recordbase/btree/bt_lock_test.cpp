// Locks: access checks, when the header is re-read, what a re-read may
// change, and the cursor dropped by an unlock.
#include "testing/bt_test_support.h"

namespace {

class BtreeLock : public OneBtreeTest {
 protected:
  void SetUp() override {
    OneBtreeTest::SetUp();
    write_file("T.NDX", example_index(k1, k2, k3));
  }
  void open(const char* mode) {
    btp = btopen("T.NDX", mode, 1, fields.data());
    ASSERT_NE(btp, nullptr) << errno;
  }
  // Index files of order 3 and key size 35 made by the bulk loader.
  void write_tree(size_t keys) {
    std::vector<Bytes> sorted;
    for (uint32_t i = 0; i < keys; ++i) sorted.push_back(number_key(i + 1, 35));
    Bytes image;
    ASSERT_EQ(bulkload::build_index({3}, 35, sorted, image), "");
    write_bytes("T.NDX", image);
  }
};

TEST_F(BtreeLock, ChecksTheHandleTheTypeAndTheAccess) {
  open("r");
  btree_t outside{};
  EXPECT_EQ(btlock(&outside, LK_READ), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(btlock(reinterpret_cast<btree_t*>(reinterpret_cast<char*>(btp) + 1), LK_READ), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(btlock(&btb[BTOPEN_MAX - 1], LK_READ), -1);
  EXPECT_EQ(errno, BT_ENOTOPEN);
  for (int ltype : {5, -1, 100}) {
    EXPECT_EQ(btlock(btp, ltype), -1);
    EXPECT_EQ(errno, EINVAL) << ltype;
  }
  for (int ltype : {LK_WRITE, LK_WRITE_ALT}) {
    EXPECT_EQ(btlock(btp, ltype), -1);
    EXPECT_EQ(errno, BT_ENOTOPEN);
  }
  EXPECT_EQ(btp->flags, BT_READ);
  EXPECT_EQ(btlock(btp, LK_READ_ALT), 0);
  EXPECT_EQ(btp->flags, BT_READ | BT_RDLOCKED);
  EXPECT_EQ(btlock(btp, LK_READ), 0) << "the same lock twice";
  EXPECT_EQ(btlock(btp, LK_UNLOCK), 0);
  EXPECT_EQ(btp->flags, BT_READ);
}

TEST_F(BtreeLock, ReReadsTheHeaderOnlyWhenLockingFromUnlocked) {
  open("r+");
  rb_hook_reset();
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  EXPECT_EQ(rb_hook_file_reads(), 1u);
  ASSERT_EQ(btlock(btp, LK_WRITE), 0);
  EXPECT_EQ(btp->flags, BT_READ | BT_WRITE | BT_RDLOCKED | BT_WRLOCKED);
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  EXPECT_EQ(btp->flags, BT_READ | BT_WRITE | BT_RDLOCKED);
  EXPECT_EQ(rb_hook_file_reads(), 1u) << "lock changes keep the header";
  ASSERT_EQ(btlock(btp, LK_UNLOCK), 0);
  ASSERT_EQ(btlock(btp, LK_WRITE_ALT), 0);
  EXPECT_EQ(rb_hook_file_reads(), 2u);
}

TEST_F(BtreeLock, UnlockDropsTheCursor) {
  open("r");
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  ASSERT_EQ(btsearch(btp, k2.data()), 1);
  ASSERT_EQ(btlock(btp, LK_UNLOCK), 0);
  EXPECT_EQ(btp->curblk, 0u);
  EXPECT_EQ(btp->curkey, 0);
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  Bytes out(35);
  EXPECT_EQ(btgetk(btp, out.data()), -1);
  EXPECT_EQ(errno, BT_ENOCUR);
}

TEST_F(BtreeLock, AWritableHandleSeesAnotherWritersNewTree) {
  for (const char* mode : {"r+", "r"}) {
    SCOPED_TRACE(mode);
    write_tree(2);
    open(mode);
    ASSERT_EQ(btlock(btp, LK_READ), 0);
    EXPECT_EQ(btp->hdr.height, 1u);
    ASSERT_EQ(btlock(btp, LK_UNLOCK), 0);
    write_tree(40);  // height 4: a longer path than the one sized at open
    ASSERT_EQ(btlock(btp, LK_READ), 0);
    const bool fresh = std::string(mode) == "r+";
    EXPECT_EQ(btp->hdr.height, fresh ? 4u : 1u);
    if (fresh) {
      for (uint32_t i = 1; i <= 40; ++i) {
        const Bytes key = number_key(i, 35);
        EXPECT_EQ(btsearch(btp, key.data()), 1) << i;
        EXPECT_EQ(current_key(btp), key);
      }
      EXPECT_EQ(btp->path[4].blk, 0u);
    }
    EXPECT_EQ(btclose(btp), 0);
    btp = nullptr;
  }
}

TEST_F(BtreeLock, AFileMarkedInconsistentWhileOpenCannotBeLocked) {
  open("r+");
  patch_bytes("T.NDX", 8, le16(BTH_CORRUPT));
  EXPECT_EQ(btlock(btp, LK_WRITE), -1);
  EXPECT_EQ(errno, BT_ECORRUPT);
  EXPECT_EQ(btp->flags, BT_READ | BT_WRITE);
  // The failed lock was taken on the block file, whose cache now holds the
  // marked header; the unlock that follows a failure forgets it.
  patch_bytes("T.NDX", 8, le16(0));
  EXPECT_EQ(btlock(btp, LK_WRITE), -1);
  ASSERT_EQ(btlock(btp, LK_UNLOCK), 0);
  EXPECT_EQ(btlock(btp, LK_WRITE), 0);
}

// The node size and curnode were sized at open; a header that changes its
// geometry, or claims levels the file cannot hold, is refused at the lock
// and the old header stays in force.
TEST_F(BtreeLock, RefusesAHeaderWhoseGeometryChangedOrWhoseHeightIsImpossible) {
  const struct {
    const char* what;
    long offset;
    Bytes bytes;
  } cases[] = {
      {"order", 4, le16(64)}, {"key size", 6, le16(36)}, {"height", 26, le32(0x7FFFFFFF)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("T.NDX", example_index(k1, k2, k3));
    open("r+");
    patch_bytes("T.NDX", c.offset, c.bytes);
    EXPECT_EQ(btlock(btp, LK_READ), -1);
    EXPECT_EQ(errno, BT_EINTERNAL);
    EXPECT_EQ(btp->hdr.order, 3);
    EXPECT_EQ(btp->hdr.keysize, 35);
    EXPECT_EQ(btp->hdr.height, 2u);
    EXPECT_EQ(btclose(btp), 0);
    btp = nullptr;
  }
}

TEST_F(BtreeLock, APathThatCannotGrowKeepsTheOldOne) {
  write_tree(2);
  open("r+");
  write_tree(40);
  rb_hook_fail_alloc(1);
  EXPECT_EQ(btlock(btp, LK_READ), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(btp->hdr.height, 1u);
  ASSERT_EQ(btlock(btp, LK_READ), 0);
  const Bytes key = number_key(40, 35);
  EXPECT_EQ(btsearch(btp, key.data()), 1);
}

TEST_F(BtreeLock, CloseUnlocksAndFreesTheEntry) {
  open("r+");
  ASSERT_EQ(btlock(btp, LK_WRITE), 0);
  ASSERT_EQ(btsearch(btp, k1.data()), 1);
  btree_t* closed = btp;
  btp = nullptr;
  EXPECT_EQ(btclose(closed), 0);
  EXPECT_TRUE(is_all_zero(closed, sizeof *closed));
  EXPECT_EQ(btclose(closed), -1);
  EXPECT_EQ(errno, BT_ENOTOPEN);
  btree_t outside{};
  EXPECT_EQ(btclose(&outside), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
