// Node operations: the node block format, searching one node, and reading
// nodes that a hostile file got wrong.
#include "testing/bt_test_support.h"

namespace {

// A handle outside the table, enough for the node operations, which use
// only its order, key size and fields.
struct NodeFixture {
  // The arrays that bt_ndalloc makes are sized from the order and key size in the header, so both
  // are set before the node is allocated. The handle borrows the vector's storage for its fields,
  // so `fields` must not be resized afterwards.
  NodeFixture(int16_t order, uint16_t keysize, std::vector<btfield_t> f) : fields(std::move(f)) {
    bt.hdr.order = order;
    bt.hdr.keysize = keysize;
    bt.nfields = static_cast<int16_t>(fields.size());
    bt.fields = fields.data();
    node = bt_ndalloc(&bt);
  }
  ~NodeFixture() { bt_ndfree(node); }

  // Sets the count and the key bytes only; child slots and older keys past the count stay as they
  // were. Pass at most order - 1 keys, since bt_ndsearch asserts that bound.
  void hold(const std::vector<Bytes>& keys) {
    node->nkeys = static_cast<int16_t>(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
      std::memcpy(node->keys + i * bt.hdr.keysize, keys[i].data(), bt.hdr.keysize);
  }
  std::pair<int, int> search(const Bytes& key) {
    // A value no search gives: positions start at 1, so a position left unset would show up in the
    // comparison.
    int16_t pos = -7;
    const int found = bt_ndsearch(&bt, node, key.data(), &pos);
    return {found, pos};
  }

  std::vector<btfield_t> fields;
  btree_t bt{};
  btnode_t* node;
};

Bytes two_bytes(uint8_t a, uint8_t b) { return {a, b}; }

TEST(NodeSearch, FindsTheKeyOrTheFirstKeyAfterIt) {
  NodeFixture f(5, 2, whole_key(2));
  EXPECT_EQ(f.search(two_bytes(5, 0)), std::make_pair(0, 1)) << "empty node";
  f.hold({two_bytes(2, 0), two_bytes(4, 0), two_bytes(6, 0)});
  // Positions count from 1. Key {3, 9} comes after {2, 0} and before {4, 0}, so the scan stops at
  // 2; {6, 1} comes after all three keys and gets nkeys + 1 = 4.
  const struct {
    Bytes key;
    int found, pos;
  } cases[] = {
      {two_bytes(1, 0), 0, 1},  {two_bytes(2, 0), 1, 1}, {two_bytes(3, 9), 0, 2},
      {two_bytes(4, 0), 1, 2},  {two_bytes(6, 0), 1, 3}, {two_bytes(6, 1), 0, 4},
      {two_bytes(255, 0), 0, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(f.search(c.key), std::make_pair(c.found, c.pos)) << int(c.key[0]) << "," << int(c.key[1]);
}

TEST(NodeSearch, DescendingFieldsScanLargestFirst) {
  NodeFixture f(5, 2, whole_key(2, BTF_DESC));
  f.hold({two_bytes(9, 0), two_bytes(7, 0), two_bytes(5, 0), two_bytes(3, 0)});
  // 9 and 7 come before 6 in descending order, and 5 is the first key after it, hence position 3.
  EXPECT_EQ(f.search(two_bytes(6, 0)), std::make_pair(0, 3));
  EXPECT_EQ(f.search(two_bytes(9, 0)), std::make_pair(1, 1));
  EXPECT_EQ(f.search(two_bytes(10, 0)), std::make_pair(0, 1));
  EXPECT_EQ(f.search(two_bytes(1, 0)), std::make_pair(0, 5));
}

TEST(NodeSearch, TheSecondFieldDecidesWhenTheFirstIsEqual) {
  for (uint16_t second : {uint16_t{BTF_ASC}, uint16_t{BTF_DESC}}) {
    SCOPED_TRACE(second);
    NodeFixture f(5, 2, {{0, 1, ucharcmp, BTF_ASC}, {1, 1, ucharcmp, second}});
    const bool asc = second == BTF_ASC;
    // The two keys starting with 2 swap places with the second field's direction, so the node is
    // in order either way. {2, 5} falls between them at position 3 in both runs, while {2, 7} is
    // found at 3 ascending and at 2 descending.
    f.hold({two_bytes(1, 5), two_bytes(2, asc ? 3 : 7), two_bytes(2, asc ? 7 : 3), two_bytes(3, 0)});
    EXPECT_EQ(f.search(two_bytes(2, 5)), std::make_pair(0, 3));
    EXPECT_EQ(f.search(two_bytes(2, 7)), std::make_pair(1, asc ? 3 : 2));
  }
}

// A field's order is taken from the sign alone, so a comparison returning a
// difference as large as INT_MIN still orders correctly when descending.
int extreme_difference(const void* a, const void* b, size_t) {
  const int x = *static_cast<const uint8_t*>(a), y = *static_cast<const uint8_t*>(b);
  return x < y ? INT32_MIN : x > y ? INT32_MAX : 0;
}

TEST(NodeSearch, ExtremeComparisonResultsKeepTheirSign) {
  NodeFixture f(4, 1, {{0, 1, extreme_difference, BTF_DESC}});
  f.hold({{9}, {5}, {1}});
  // 9 against 6 gives INT32_MAX, which descending turns into "before"; 5 against 6 gives
  // INT32_MIN, which becomes "after", so the scan stops at position 2.
  EXPECT_EQ(f.search({6}), std::make_pair(0, 2));
}

class NodeRead : public OneBtreeTest {
 protected:
  void SetUp() override {
    OneBtreeTest::SetUp();
    write_file("T.NDX", example_index(k1, k2, k3));
  }
  // Takes no lock: bt_ndget looks at no lock flags, so these tests can read nodes straight after
  // opening.
  void open() {
    btp = btopen("T.NDX", "r", 1, fields.data());
    ASSERT_NE(btp, nullptr) << errno;
  }
};

TEST_F(NodeRead, ReadsEachNodeOfTheHandMadeFile) {
  open();
  // Two keys of 35 bytes and three child numbers of 4 make 82; the two links and the key count
  // take the other 10.
  EXPECT_EQ(bt_blksize(3, 35), 92u);
  btnode_t* node = btp->curnode;
  ASSERT_EQ(bt_ndget(btp, 2, node), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(node->left, 1u);
  EXPECT_EQ(node->right, 0u);
  EXPECT_EQ(node->nkeys, 2);
  EXPECT_EQ(Bytes(node->keys, node->keys + 35), k2);
  EXPECT_EQ(Bytes(node->keys + 35, node->keys + 70), k3);
  EXPECT_TRUE(bt_isleaf(node));

  // The root's only key is also the first key of leaf 2: a separator equals the lowest key allowed
  // in the child to its right. The third child slot is unused and must read as zero.
  ASSERT_EQ(bt_ndget(btp, 3, node), 0);
  EXPECT_EQ(node->nkeys, 1);
  EXPECT_EQ(Bytes(node->keys, node->keys + 35), k2);
  EXPECT_EQ(node->children[0], 1u);
  EXPECT_EQ(node->children[1], 2u);
  EXPECT_EQ(node->children[2], 0u);
}

TEST_F(NodeRead, RefusesBlocksThatAreNoNodesAndLeavesTheNodeUnchanged) {
  open();
  // Gives curnode known contents, so that a failed read which touched it would be noticed.
  // bt_ndget decodes into the node only after the block is read and its count accepted.
  ASSERT_EQ(bt_ndget(btp, 1, btp->curnode), 0);
  const struct {
    uint32_t blk;
    int error;
  } cases[] = {{0, EINVAL}, {4, B_EEOF}, {0xFFFFFFFF, B_EEOF}};
  for (const auto& c : cases) {
    EXPECT_EQ(bt_ndget(btp, c.blk, btp->curnode), -1);
    EXPECT_EQ(errno, c.error) << c.blk;
    EXPECT_EQ(btp->curnode->nkeys, 1);
    EXPECT_EQ(Bytes(btp->curnode->keys, btp->curnode->keys + 35), k1);
  }
  // The first allocation in bt_ndget is its block buffer, so this fails before anything is read.
  // Block 2 holds two keys, so a count still at 1 shows the node was left alone.
  rb_hook_fail_alloc(1);
  EXPECT_EQ(bt_ndget(btp, 2, btp->curnode), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(btp->curnode->nkeys, 1);
}

TEST_F(NodeRead, RefusesKeyCountsOutsideTheNode) {
  // The count is read as signed: 0xFFFF is -1 and 0x8000 is -32768. 3 is just one more than the
  // order - 1 = 2 keys that a block has room for.
  for (uint16_t nkeys : {uint16_t{0xFFFF}, uint16_t{0x8000}, uint16_t{3}, uint16_t{32767}}) {
    patch_bytes("T.NDX", kExampleRoot + 8, le16(nkeys));
    open();
    EXPECT_EQ(bt_ndget(btp, 3, btp->curnode), -1);
    EXPECT_EQ(errno, BT_EINTERNAL) << nkeys;
    EXPECT_EQ(btclose(btp), 0);
    btp = nullptr;
  }
  patch_bytes("T.NDX", kExampleRoot + 8, le16(2));  // the most an order-3 node holds
  open();
  // Only the count is judged here; whether keys and children agree with it is left to bt_ndsound
  // during a search.
  EXPECT_EQ(bt_ndget(btp, 3, btp->curnode), 0);
}

TEST(NodeAlloc, FreesWhatItGotWhenAnAllocationFails) {
  btree_t bt{};
  bt.hdr.order = 64;
  bt.hdr.keysize = 35;
  // bt_ndalloc allocates three times: the node, its keys and its children. Each round fails a
  // different one.
  for (long nth = 1; nth <= 3; ++nth) {
    rb_hook_fail_alloc(nth);
    EXPECT_EQ(bt_ndalloc(&bt), nullptr);
    EXPECT_EQ(errno, ENOMEM);
  }
  rb_hook_reset();
  btnode_t* node = bt_ndalloc(&bt);
  ASSERT_NE(node, nullptr);
  node->nkeys = 3;
  node->keys[64 * 35 - 1] = 1;  // the extra key slot exists in memory
  node->children[64] = 9;       // and so does the extra child slot
  // Clearing must cover the in-memory sizes, 64 keys and 65 children, not the 63 and 64 that a
  // block stores.
  bt_ndinit(&bt, node);
  EXPECT_EQ(node->nkeys, 0);
  EXPECT_EQ(node->keys[64 * 35 - 1], 0);
  EXPECT_EQ(node->children[64], 0u);
  bt_ndfree(node);
  bt_ndfree(nullptr);
}

}  // namespace
