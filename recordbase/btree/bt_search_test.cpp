// Searches and the cursor over hand-made and built trees: every stored key
// found, absent keys landing on the next larger key, the step to the next
// leaf, the walk along the leaves, and what a search reads from the file.
#include <algorithm>
#include <functional>

#include "testing/bt_test_support.h"

namespace {

// Runs searches and cursor steps on index files the tests write themselves, and compares the
// result, errno, the current key and the search path with values worked out beforehand. A test
// writes an image, opens it with the key order held in fields, then calls search or btnext, which
// move the same cursor in the handle. So fields must be set before the open, and a lock held
// before the cursor is used.
class BtreeSearch : public OneBtreeTest {
 protected:
  // For "r", mode[1] is the terminating zero, so a read lock is taken; "r+" takes the write lock.
  void open_locked(const char* name, const char* mode = "r") {
    btp = btopen(name, mode, static_cast<int>(fields.size()), fields.data());
    ASSERT_NE(btp, nullptr) << errno;
    ASSERT_EQ(btlock(btp, mode[1] == '+' ? LK_WRITE : LK_READ), 0);
  }
  int search(const Bytes& key) { return btsearch(btp, key.data()); }
};

TEST_F(BtreeSearch, HandMadeTreeEqualBetweenBeforeAndAfterEveryKey) {
  write_file("T.NDX", example_index(k1, k2, k3));
  open_locked("T.NDX");
  const struct {
    const char* key;
    int found;
    const Bytes* lands_on;  // null: no key at or after it
  } cases[] = {
      {"", 0, &k1},          {"ADAMS", 1, &k1}, {"ADAMSON", 0, &k2},
      {"BAKER", 1, &k2},     {"BAKERS", 0, &k3}, {"CLARK", 1, &k3},
      {"CLARKE", 0, nullptr}, {"\xFF", 0, nullptr},
  };
  // ADAMSON is below the separator BAKER, so the descent takes leaf 1, finds nothing at or after
  // it there and steps to leaf 2. BAKERS is settled within leaf 2 itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(search(text_key(c.key, 35)), c.found);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(current_key(btp), c.lands_on ? *c.lands_on : Bytes{});
  }
}

TEST_F(BtreeSearch, AnEqualSeparatorSendsTheDescentRight) {
  write_file("T.NDX", example_index(k1, k2, k3));
  open_locked("T.NDX");
  ASSERT_EQ(search(k2), 1);
  // path is indexed by level above the leaves: entry 0 is the leaf, entry 1 the root, and entry 2
  // is unused and zero. pos is one more than the child followed or the key position found.
  EXPECT_EQ(btp->path[1].blk, 3u);
  EXPECT_EQ(btp->path[1].pos, 2) << "child 1 followed";
  EXPECT_EQ(btp->path[0].blk, 2u);
  EXPECT_EQ(btp->path[0].pos, 2) << "found at position 1";
  EXPECT_EQ(btp->path[2].blk, 0u);
  EXPECT_EQ(btp->curblk, 2u);
  EXPECT_EQ(btp->curkey, 1);
  ASSERT_EQ(search(k1), 1);
  EXPECT_EQ(btp->path[1].pos, 1) << "child 0 followed";
  EXPECT_EQ(btp->curblk, 1u);
}

// The root still separates at BAKER although no leaf holds it, so equality in an internal node
// must not count as found. AZ goes left instead, passes ADAMS and reaches CLARK through the next
// leaf.
TEST_F(BtreeSearch, ASeparatorWhoseLeafCopyIsGoneLandsOnTheNextKey) {
  write_file("T.NDX", example_index(k1, k2, k3, {k3}));
  open_locked("T.NDX");
  EXPECT_EQ(search(k2), 0);
  EXPECT_EQ(current_key(btp), k3);
  EXPECT_EQ(search(text_key("AZ", 35)), 0);
  EXPECT_EQ(current_key(btp), k3);
}

TEST_F(BtreeSearch, NextWalksTheLeavesAndWrapsRound) {
  write_file("T.NDX", example_index(k1, k2, k3));
  open_locked("T.NDX");
  // The empty entry is the place past the last key: btnext still returns 0 there, and the call
  // after it starts again at the first key.
  const std::vector<Bytes> walk = {k1, k2, k3, {}, k1};
  for (const Bytes& expected : walk) {
    ASSERT_EQ(btnext(btp), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(current_key(btp), expected);
  }
  ASSERT_EQ(search(k3), 1);
  ASSERT_EQ(btnext(btp), 0);
  EXPECT_EQ(btp->curblk, 0u) << "past the last key";
}

TEST_F(BtreeSearch, CursorOperationsNeedAValidLockedHandle) {
  write_file("T.NDX", example_index(k1, k2, k3));
  btp = btopen("T.NDX", "r", 1, fields.data());
  ASSERT_NE(btp, nullptr);
  Bytes out(35);
  btree_t outside{};
  btree_t* unused = &btb[BTOPEN_MAX - 1];
  const struct {
    const char* what;
    std::function<int()> call;
    int error;
  } cases[] = {
      {"search unlocked", [&] { return btsearch(btp, k1.data()); }, BT_ENOLOCK},
      {"next unlocked", [&] { return btnext(btp); }, BT_ENOLOCK},
      {"getk unlocked", [&] { return btgetk(btp, out.data()); }, BT_ENOLOCK},
      {"search a free entry", [&] { return btsearch(unused, k1.data()); }, BT_ENOLOCK},
      {"next on a free entry", [&] { return btnext(unused); }, BT_ENOTOPEN},
      {"getk on a free entry", [&] { return btgetk(unused, out.data()); }, EINVAL},
      {"search outside the table", [&] { return btsearch(&outside, k1.data()); }, EINVAL},
      {"next outside the table", [&] { return btnext(&outside); }, EINVAL},
      {"getk outside the table", [&] { return btgetk(&outside, out.data()); }, EINVAL},
      {"null key", [&] { return btsearch(btp, nullptr); }, EINVAL},
      {"null buffer", [&] { return btgetk(btp, nullptr); }, EINVAL},
  };
  // btp stays unlocked throughout, so the null key and null buffer cases also show that those
  // arguments are checked before the lock.
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.what;
    EXPECT_EQ(errno, c.error) << c.what;
  }
}

TEST_F(BtreeSearch, DescendingTreeSearchesInItsOwnOrder) {
  std::vector<Bytes> keys;
  for (uint32_t i = 10; i >= 1; --i) keys.push_back(number_key(2 * i, 35));
  Bytes image;
  ASSERT_EQ(bulkload::build_index({3}, 35, keys, image), "");
  write_bytes("D.NDX", image);
  // build_index stores keys in the order given without comparing them, so the handle must be told
  // that this order is descending.
  fields = whole_key(35, BTF_DESC);
  open_locked("D.NDX");
  EXPECT_EQ(search(number_key(20, 35)), 1);
  EXPECT_EQ(current_key(btp), number_key(20, 35));
  // The stored order is 20, 18, ..., 2: 7 falls between 8 and 6, 1 comes after the last key, and
  // 99 before the first.
  EXPECT_EQ(search(number_key(7, 35)), 0);
  EXPECT_EQ(current_key(btp), number_key(6, 35)) << "the next key in descending order";
  EXPECT_EQ(search(number_key(1, 35)), 0);
  EXPECT_EQ(btp->curblk, 0u);
  EXPECT_EQ(search(number_key(99, 35)), 0);
  EXPECT_EQ(current_key(btp), number_key(20, 35));
}

struct BuiltTree {
  bulkload::TreeShape shape;
  uint32_t keys;
  uint32_t height;
};

// Keys are the even numbers 2, 4, ..., 2n; the odd numbers between them are
// absent. With the handle opened "r+", every unlock empties the block
// file's cache, so each search after a fresh lock reads from the file.
TEST_F(BtreeSearch, BuiltTreesOfEveryHeightAndOrderFindEveryKey) {
  const BuiltTree trees[] = {
      {{3}, 2, 1},    {{3}, 5, 2},    {{3}, 17, 3},   {{3}, 40, 4},   {{3}, 100, 5},
      {{4}, 3, 1},    {{4}, 10, 2},   {{4}, 40, 3},   {{4}, 150, 4},  {{4}, 500, 5},
      {{5}, 4, 1},    {{5}, 15, 2},   {{5}, 80, 3},   {{5}, 400, 4},  {{5}, 1000, 5},
      {{64}, 63, 1},  {{64}, 1000, 2}, {{64}, 5000, 3}, {{64, 4, 4}, 100, 4},
      {{64, 4, 4}, 300, 5},
  };
  const uint16_t keysize = 12;
  fields = whole_key(keysize);
  for (const BuiltTree& t : trees) {
    SCOPED_TRACE(testing::Message() << "order " << t.shape.order << ", " << t.keys << " keys");
    std::vector<Bytes> keys;
    for (uint32_t i = 1; i <= t.keys; ++i) keys.push_back(number_key(2 * i, keysize));
    Bytes image;
    ASSERT_EQ(bulkload::build_index(t.shape, keysize, keys, image), "");
    write_bytes("B.NDX", image);
    open_locked("B.NDX", "r+");
    ASSERT_EQ(btp->hdr.height, t.height);

    unsigned long most_reads = 0;
    for (uint32_t v = 1; v <= 2 * t.keys + 1; ++v) {
      ASSERT_EQ(btlock(btp, LK_UNLOCK), 0);
      ASSERT_EQ(btlock(btp, LK_WRITE), 0);
      // Reset once the lock is held, so that only reads made by the search are counted.
      rb_hook_reset();
      const int found = search(number_key(v, keysize));
      ASSERT_EQ(found, v % 2 == 0 ? 1 : 0) << v;
      const uint32_t lands_on = v % 2 == 0 ? v : v + 1;
      ASSERT_EQ(current_key(btp), lands_on <= 2 * t.keys ? number_key(lands_on, keysize) : Bytes{})
          << v;
      // The descent reads one node per level; a key that opens a leaf, when
      // it is absent from the leaf reached, costs the read of that next leaf.
      const unsigned long reads = rb_hook_file_reads();
      // Order 3 with 5 keys has leaves {2}, {4, 6} and {8, 10}. Searching for 7, which is below
      // separator 8, reads the root, the middle leaf and then the last leaf: 3 reads at height 2.
      ASSERT_LE(reads, t.height + 1u) << v;
      if (found) {
        ASSERT_EQ(reads, t.height) << v;
      }
      most_reads = std::max(most_reads, reads);
    }
    // A lone leaf has no neighbour to step to; in a taller tree some gap between leaves must have
    // cost the extra read.
    EXPECT_EQ(most_reads, t.height == 1 ? 1u : t.height + 1u);

    ASSERT_EQ(btlock(btp, LK_UNLOCK), 0);
    ASSERT_EQ(btlock(btp, LK_READ), 0);
    // The last search, for 2n + 1, left the cursor on no key, so the walk begins at key 2.
    for (uint32_t i = 1; i <= t.keys; ++i) {
      ASSERT_EQ(btnext(btp), 0);
      ASSERT_EQ(current_key(btp), number_key(2 * i, keysize));
    }
    ASSERT_EQ(btnext(btp), 0);
    EXPECT_EQ(btp->curblk, 0u);
    EXPECT_EQ(btclose(btp), 0);
    btp = nullptr;
  }
}

}  // namespace
