// Index files whose bytes break the tree shape: every operation fails with a
// code (or skips nothing it should report), reads only inside nodes, and
// ends. Each case patches the hand-made three-key tree.
#include "testing/bt_test_support.h"

namespace {

constexpr long kRootChild0 = kExampleRoot + kExampleChildren;
constexpr long kRootChild1 = kRootChild0 + 4;

struct Patch {
  long offset;
  Bytes bytes;
};

struct HostileCase {
  const char* what;
  std::vector<Patch> patches;
  const char* search_for;  // searched after the patches
  int error;               // expected from the search; 0 = it succeeds
};

class BtreeHostile : public OneBtreeTest {
 protected:
  void open_patched(const std::vector<Patch>& patches) {
    write_file("H.NDX", example_index(k1, k2, k3));
    for (const Patch& p : patches) patch_bytes("H.NDX", p.offset, p.bytes);
    btp = btopen("H.NDX", "r", 1, fields.data());
    ASSERT_NE(btp, nullptr) << errno;
    ASSERT_EQ(btlock(btp, LK_READ), 0);
  }
  void close() {
    EXPECT_EQ(btclose(btp), 0);
    btp = nullptr;
  }
};

TEST_F(BtreeHostile, SearchesFailWithACodeAndANullCursor) {
  const HostileCase cases[] = {
      {"height above the real depth", {{26, le32(3)}}, "BAKER", BT_EINTERNAL},
      {"height below the real depth", {{26, le32(1)}}, "BAKER", BT_EINTERNAL},
      {"a root while the height is 0", {{26, le32(0)}}, "BAKER", BT_EINTERNAL},
      {"no root while the height is 2", {{10, le32(0)}}, "BAKER", BT_EINTERNAL},
      {"child link 0 above the leaves", {{kRootChild1, le32(0)}}, "BAKER", BT_EDAMAGED},
      {"child link past the end", {{kRootChild1, le32(4)}}, "BAKER", B_EEOF},
      {"child link far past the end", {{kRootChild0, le32(0xFFFFFFFF)}}, "A", B_EEOF},
      {"child link to the header", {{kRootChild0, le32(0)}, {kRootChild1, le32(0)}}, "A",
       BT_EINTERNAL},
      {"root holding -1 keys", {{kExampleRoot + 8, le16(0xFFFF)}}, "BAKER", BT_EINTERNAL},
      {"root holding 32767 keys", {{kExampleRoot + 8, le16(32767)}}, "BAKER", BT_EINTERNAL},
      {"leaf holding more than order - 1", {{kExampleBlock2 + 8, le16(3)}}, "BAKER",
       BT_EINTERNAL},
      // A child cycle through the root under a height the file can hold: the
      // root met again holds a key outside the range it gave its child.
      {"child cycle", {{kRootChild0, le32(3)}, {26, le32(3)}}, "A", BT_EDAMAGED},
      // The step from the leaf reached to its right neighbour.
      {"right link 0 before the last leaf", {{kExampleBlock1 + 4, le32(0)}}, "AZ", BT_EINTERNAL},
      {"right link past the end", {{kExampleBlock1 + 4, le32(9)}}, "AZ", B_EEOF},
      {"right link to an empty leaf before the last",
       {{kExampleBlock2 + 8, le16(0)}, {18, le32(9)}}, "AZ", BT_EINTERNAL},
      {"right link to an internal node", {{kExampleBlock1 + 4, le32(3)}}, "AZ", BT_EINTERNAL},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    open_patched(c.patches);
    const Bytes key = text_key(c.search_for, 35);
    EXPECT_EQ(btsearch(btp, key.data()), -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(btp->curblk, 0u);
    EXPECT_EQ(btp->curkey, 0);
    EXPECT_EQ(current_key(btp), Bytes{});
    close();
  }
}

TEST_F(BtreeHostile, WalksStopAtABrokenLeafChain) {
  const struct {
    const char* what;
    std::vector<Patch> patches;
    size_t keys_before;  // keys reported before the failing step
    int error;
  } cases[] = {
      {"no first leaf", {{14, le32(0)}}, 0, BT_EINTERNAL},
      {"first leaf past the end", {{14, le32(77)}}, 0, B_EEOF},
      {"right link 0 before the last leaf", {{kExampleBlock1 + 4, le32(0)}}, 1, BT_EINTERNAL},
      {"an empty leaf before the last", {{kExampleBlock2 + 8, le16(0)}, {18, le32(9)}}, 1,
       BT_EINTERNAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_patched(c.patches);
    for (size_t i = 0; i < c.keys_before; ++i) ASSERT_EQ(btnext(btp), 0);
    EXPECT_EQ(btnext(btp), -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(btp->curblk, 0u);
    EXPECT_EQ(btp->curnode->nkeys, 0) << "curnode cleared";
    close();
  }
}

TEST_F(BtreeHostile, AnEmptyLastLeafEndsTheWalk) {
  open_patched({{kExampleBlock2 + 8, le16(0)}});
  const Bytes key = text_key("AZ", 35);
  EXPECT_EQ(btsearch(btp, key.data()), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(btp->curblk, 0u);
  ASSERT_EQ(btnext(btp), 0);
  EXPECT_EQ(current_key(btp), k1);
  ASSERT_EQ(btnext(btp), 0);
  EXPECT_EQ(btp->curblk, 0u);
}

TEST_F(BtreeHostile, AnEmptyRootLeafIsAnEmptyTree) {
  // A tree emptied by its writer down to a root leaf without keys.
  open_patched({{10, le32(1)}, {18, le32(1)}, {26, le32(1)}, {kExampleBlock1 + 8, le16(0)},
                {kExampleBlock1 + 4, le32(0)}, {kExampleBlock1 + 10, Bytes(35, 0)}});
  EXPECT_EQ(btsearch(btp, k1.data()), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(btp->curblk, 0u);
  EXPECT_EQ(btnext(btp), 0);
  EXPECT_EQ(btp->curblk, 0u);
}

}  // namespace

// The checked search on the example tree: the keys beside each position,
// across a leaf's edge where it lies there, and damage that a plain search
// would have taken for an answer.
TEST_F(BtreeHostile, TheCheckedSearchGivesBothNeighboursOrFails) {
  const Bytes none;
  const struct {
    const char* what;
    std::vector<Patch> patches;
    const char* search_for;
    int found;  // -1: fails with BT_EDAMAGED
    Bytes before, after;
  } cases[] = {
      {"before every key", {}, "A", 0, none, k1},
      {"between the leaves", {}, "AZ", 0, k1, k2},
      {"found at a leaf's start", {}, "BAKER", 1, k1, k2},
      {"inside a leaf", {}, "BZ", 0, k2, k3},
      {"after every key", {}, "D", 0, k3, none},
      {"the header's last leaf is the first", {{18, le32(1)}}, "AZ", -1, none, none},
      {"the header's first leaf is the second", {{14, le32(2)}}, "BAKER", -1, none, none},
      {"the next leaf does not link back", {{kExampleBlock2, le32(0)}}, "AZ", -1, none, none},
      {"a leaf's count one short", {{kExampleBlock2 + 8, le16(1)}}, "BZ", -1, none, none},
      {"a key below its parent's range", {{kExampleBlock2 + 10, Bytes{'A'}}}, "BZ", -1, none, none},
      {"the next leaf's key below the bound", {{kExampleBlock2 + 10, Bytes{'A'}}}, "AZ", -1, none, none},
      {"a key out of order", {{kExampleBlock2 + 45, Bytes{'A'}}}, "BZ", -1, none, none},
      {"a leaf using a child slot", {{kExampleBlock1 + kExampleChildren + 4, le32(2)}}, "A", -1, none, none},
      {"bytes in a key slot not in use", {{kExampleBlock1 + 45, Bytes{'X'}}}, "A", -1, none, none},
      {"a child slot past the count", {{kRootChild1 + 4, le32(1)}}, "A", -1, none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_patched(c.patches);
    const Bytes key = text_key(c.search_for, 35);
    Bytes before(35, 0xAA), after(35, 0xAA);
    int sides = -1;
    const int found = btsearchnb(btp, key.data(), before.data(), after.data(), &sides);
    EXPECT_EQ(found, c.found);
    if (c.found < 0) {
      EXPECT_EQ(errno, BT_EDAMAGED);
      EXPECT_EQ(btp->curblk, 0u);
    } else {
      EXPECT_EQ(sides, (c.before.empty() ? 0 : BT_BEFORE) | (c.after.empty() ? 0 : BT_AFTER));
      EXPECT_EQ(before, c.before.empty() ? Bytes(35, 0) : c.before);
      EXPECT_EQ(after, c.after.empty() ? Bytes(35, 0) : c.after);
      EXPECT_EQ(current_key(btp), c.after);
    }
    close();
  }
}
