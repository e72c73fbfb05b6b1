// The bulk loader's images checked against hand-computed bytes and, for many
// shapes, against every rule a reader relies on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "bulkload/bulkload.h"
#include "format/rb_format.h"

namespace bulkload {
namespace {

// Builds index and record images in memory and reads them back as raw little-endian bytes at fixed
// offsets, so the loader's output is judged without a decoder. One small tree is compared byte for
// byte with a hand-made file. Other shapes go through TreeWalk, which descends from the root,
// gathers the blocks of each level and the leaf keys, and only then checks the sideways links and
// the header against what it gathered. The remaining tests cover record links, key order and
// refused input.
std::uint32_t u16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
// The top byte is widened to unsigned first because a byte promotes to int, where a value of 0x80
// or more shifted by 24 would run into the sign bit.
std::uint32_t u32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// The string must not be longer than len; the bytes after it stay zero, and its terminator is not
// copied.
Bytes text(const char* s, std::size_t len) {
  Bytes b(len, 0);
  std::memcpy(b.data(), s, std::strlen(s));
  return b;
}

// Keys "00000", "00001", ... of `keysize` bytes: their byte order is their
// numeric order.
std::vector<Bytes> numbered_keys(std::size_t count, std::uint16_t keysize) {
  std::vector<Bytes> keys;
  for (std::size_t i = 0; i < count; ++i) {
    char digits[24];
    // Eight digits with leading zeros keep byte order equal to numeric order up to 99999999, and
    // need a keysize of at least 8. With 12, the last four bytes are zero.
    std::snprintf(digits, sizeof digits, "%08zu", i);
    keys.push_back(text(digits, keysize));
  }
  return keys;
}

// Walks an index image from the root and checks the tree shape; the leaves'
// keys in order are returned through `leaf_keys`.
class TreeWalk {
 public:
  // The image is held by reference and must outlive the walk.
  TreeWalk(const Bytes& image, int order, std::uint16_t keysize)
      : image_(image), order_(order), keysize_(keysize),
        blksize_(bt_blksize(order, keysize)) {}

  void run(std::vector<Bytes>& leaf_keys) {
    // The tree must not be empty: a height of 0 would make height - 1 wrap round in the call to
    // descend.
    const std::uint32_t height = u32(image_, 26);
    levels_.assign(height, {});
    const std::size_t blocks = (image_.size() - BT_HDRSIZE) / blksize_;
    ASSERT_EQ(image_.size(), BT_HDRSIZE + blocks * blksize_);
    // Children are visited in slot order, so each entry of levels_ ends up listing its blocks from
    // left to right, which the link checks below depend on.
    descend(u32(image_, 10), height - 1, leaf_keys);
    std::size_t visited = 0;
    for (std::uint32_t level = 0; level < height; ++level) {
      check_links(levels_[level]);
      visited += levels_[level].size();
    }
    EXPECT_EQ(visited, blocks) << "every block is a node of the tree";
    EXPECT_EQ(u32(image_, 14), levels_[0].front());
    EXPECT_EQ(u32(image_, 18), levels_[0].back());
  }

 private:
  // Blocks are numbered from 1, as 0 means no block. With blocks of 92 bytes, block 2 starts at 30
  // + 92 = 122.
  std::size_t node(std::uint32_t blk) const { return BT_HDRSIZE + (blk - 1) * blksize_; }
  Bytes key(std::uint32_t blk, std::size_t slot) const {
    // Key slots count from 1 and follow the 10 bytes of left, right and nkeys; child slots count
    // from 0 and follow the order - 1 key slots, used or not.
    const auto at = image_.begin() + node(blk) + 10 + (slot - 1) * keysize_;
    return Bytes(at, at + keysize_);
  }
  std::uint32_t child(std::uint32_t blk, std::size_t slot) const {
    return u32(image_, node(blk) + 10 + (order_ - 1) * keysize_ + 4 * slot);
  }

  // Returns the smallest key of the subtree at `blk`, `level` levels above
  // the leaves.
  Bytes descend(std::uint32_t blk, std::uint32_t level, std::vector<Bytes>& leaf_keys) {
    EXPECT_GE(blk, 1u);
    levels_[level].push_back(blk);
    const auto nkeys = static_cast<std::int16_t>(u16(image_, node(blk) + 8));
    EXPECT_GE(nkeys, 1);
    EXPECT_LE(nkeys, order_ - 1);
    if (level == 0) {
      for (int slot = 0; slot < order_; ++slot) EXPECT_EQ(child(blk, slot), 0u);
      for (int slot = 1; slot <= nkeys; ++slot) leaf_keys.push_back(key(blk, slot));
      return key(blk, 1);
    }
    // Child 0 has no separator of its own; its smallest key is handed up, where it must equal the
    // separator in front of this whole subtree, if there is one.
    Bytes smallest = descend(child(blk, 0), level - 1, leaf_keys);
    for (int slot = 1; slot <= nkeys; ++slot) {
      const Bytes right_smallest = descend(child(blk, slot), level - 1, leaf_keys);
      EXPECT_EQ(key(blk, slot), right_smallest) << "separator of block " << blk;
    }
    return smallest;
  }

  void check_links(const std::vector<std::uint32_t>& level) const {
    for (std::size_t i = 0; i < level.size(); ++i) {
      EXPECT_EQ(u32(image_, node(level[i])), i == 0 ? 0 : level[i - 1]);
      EXPECT_EQ(u32(image_, node(level[i]) + 4), i + 1 == level.size() ? 0 : level[i + 1]);
    }
  }

  const Bytes& image_;
  int order_;
  std::uint16_t keysize_;
  std::uint32_t blksize_;
  std::vector<std::vector<std::uint32_t>> levels_;
};

TEST(BuildIndex, ThreeKeysAtOrderThreeMatchTheHandComputedFile) {
  const Bytes k1 = text("ADAMS", 35), k2 = text("BAKER", 35), k3 = text("CLARK", 35);
  Bytes image;
  ASSERT_EQ(build_index({3}, 35, {k1, k2, k3}, image), "");

  // A block takes 10 + 2 * 35 + 3 * 4 = 92 bytes, so three of them after the 30-byte header make
  // 306, starting at 30, 122 and 214. A leaf holds at most two keys, so three keys split into one
  // and two.
  Bytes expected(306, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) expected[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put_key = [&](std::size_t at, const Bytes& k) { std::copy(k.begin(), k.end(), expected.begin() + at); };
  expected[4] = 3;    // order
  expected[6] = 35;   // keysize
  put32(10, 3);       // root
  put32(14, 1);       // firstleaf
  put32(18, 2);       // lastleaf
  put32(22, 3);       // keycount
  put32(26, 2);       // height
  put32(30 + 4, 2);   // leaf 1: right = 2, one key
  expected[30 + 8] = 1;
  put_key(30 + 10, k1);
  put32(122, 1);      // leaf 2: left = 1, two keys
  expected[122 + 8] = 2;
  put_key(122 + 10, k2);
  put_key(122 + 45, k3);
  expected[214 + 8] = 1;  // root: one key, children 1 and 2
  put_key(214 + 10, k2);
  put32(214 + 80, 1);
  put32(214 + 84, 2);
  EXPECT_EQ(image, expected);
}

TEST(BuildIndex, EmptyTreeIsAHeaderOfThirtyBytes) {
  Bytes image;
  // The vector type is spelled out because a bare {} would fit the Rows overload too.
  ASSERT_EQ(build_index({5}, 35, std::vector<Bytes>{}, image), "");
  Bytes expected(30, 0);
  expected[4] = 5;
  expected[6] = 35;
  EXPECT_EQ(image, expected);
}

struct ShapeCase {
  TreeShape shape;
  std::size_t keys;
  std::uint32_t height;
};

TEST(BuildIndex, EveryShapeKeepsTheTreeRules) {
  const ShapeCase cases[] = {
      {{3}, 1, 1},       {{3}, 2, 1},         {{3}, 3, 2},          {{3}, 9, 3},
      {{3}, 10, 3},      {{3}, 100, 5},       {{4}, 3, 1},          {{4}, 4, 2},
      {{4}, 27, 3},      {{4}, 28, 3},        {{5}, 17, 2},         {{5}, 1000, 5},
      {{64}, 63, 1},     {{64}, 64, 2},       {{64}, 4032, 2},      {{64}, 4033, 3},
      {{64, 1, 3}, 81, 5}, {{64, 2, 4}, 200, 5}, {{5, 1, 3}, 2, 2},
  };
  // The heights follow from rounding up at each level. At order 64 a leaf holds 63 keys, so 4032
  // keys fill 64 leaves under one root, while 4033 need 65 leaves, two nodes above them and a
  // root: height 3.
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.shape.order << ", " << c.keys << " keys");
    const std::vector<Bytes> keys = numbered_keys(c.keys, 12);
    Bytes image;
    ASSERT_EQ(build_index(c.shape, 12, keys, image), "");
    EXPECT_EQ(u16(image, 4), static_cast<std::uint32_t>(c.shape.order));
    EXPECT_EQ(u16(image, 6), 12u);
    EXPECT_EQ(u16(image, 8), 0u);
    EXPECT_EQ(u32(image, 22), c.keys);
    EXPECT_EQ(u32(image, 26), c.height);
    std::vector<Bytes> leaf_keys;
    TreeWalk(image, c.shape.order, 12).run(leaf_keys);
    EXPECT_EQ(leaf_keys, keys);
  }
}

TEST(BuildIndex, RefusesWhatNoReaderCouldUse) {
  // Starts with a byte in it, so the first refusal has to clear the image and not just leave it
  // alone.
  Bytes image{1};
  const Bytes key(35, 'x');
  const struct {
    TreeShape shape;
    std::uint16_t keysize;
    std::vector<Bytes> keys;
  } cases[] = {
      {{2}, 35, {key}},            // below the least order
      {{-5}, 35, {key}},
      {{1000}, 200, {}},           // block size past 65535
      {{3}, 0, {}},                // no key bytes
      {{3}, 34, {key}},            // key not of keysize
      {{4, 4, 0}, 35, {key}},      // leaf fuller than the order allows
      {{4, 0, 5}, 35, {key}},
      {{4, 0, 2}, 35, {key}},      // internal nodes of one key would not be B-tree nodes
  };
  for (const auto& c : cases) {
    EXPECT_NE(build_index(c.shape, c.keysize, c.keys, image), "");
    EXPECT_TRUE(image.empty());
  }
}

TEST(BuildRecordFile, LinksRecordsAndPadsThemToTheRecordSize) {
  Bytes image;
  ASSERT_EQ(build_record_file(31, {text("ONE", 3), text("TWO", 31), {}}, image), "");
  ASSERT_EQ(image.size(), 20u + 3 * 39);
  EXPECT_EQ(u32(image, 0), 0u);
  EXPECT_EQ(u16(image, 4), 31u);
  EXPECT_EQ(u16(image, 6), 0u);
  EXPECT_EQ(u32(image, 8), 1u);   // first
  EXPECT_EQ(u32(image, 12), 3u);  // last
  EXPECT_EQ(u32(image, 16), 3u);  // count
  // Each record takes 8 bytes of links, next then previous, and 31 of data: 20, 20 + 39 = 59 and
  // 59 + 39 = 98.
  const std::size_t rec[] = {20, 59, 98};
  EXPECT_EQ(u32(image, rec[0]), 2u);
  EXPECT_EQ(u32(image, rec[0] + 4), 0u);
  EXPECT_EQ(u32(image, rec[2]), 0u);
  EXPECT_EQ(u32(image, rec[2] + 4), 2u);
  EXPECT_EQ(Bytes(image.begin() + rec[0] + 8, image.begin() + rec[1]), text("ONE", 31));
  EXPECT_EQ(Bytes(image.begin() + rec[1] + 8, image.begin() + rec[2]), text("TWO", 31));
  EXPECT_EQ(Bytes(image.begin() + rec[2] + 8, image.end()), Bytes(31, 0));

  EXPECT_NE(build_record_file(2, {text("ONE", 3)}, image), "");
}

TEST(BuildKeyedFiles, IndexesValueThenPositionWithDuplicates) {
  // Records beyond the name keep their bytes; the key is bytes 2..5.
  const std::vector<Bytes> records = {text("..bb", 8), text("..aa", 8), text("..bb", 8),
                                      text("..ab", 8)};
  KeyedFiles files;
  ASSERT_EQ(build_keyed_files(8, {2, 4}, {3}, records, files), "");
  ASSERT_EQ(files.records.size(), 20u + 4 * 16);
  EXPECT_EQ(u16(files.index, 6), 8u);  // keysize = field length + 4

  std::vector<Bytes> leaf_keys;
  TreeWalk(files.index, 3, 8).run(leaf_keys);
  auto entry = [](const char* value, std::uint8_t pos) {
    // Zero filling covers both the unused end of the 4-byte field and the upper bytes of the
    // position that follows it, so one byte at index 4 is enough for these small positions.
    Bytes k = text(value, 8);
    k[4] = pos;
    return k;
  };
  // Records 1 and 3 share the value bb; the position inside the key keeps their entries distinct
  // and in a fixed order.
  const std::vector<Bytes> expected = {entry("aa", 2), entry("ab", 4), entry("bb", 1),
                                       entry("bb", 3)};
  EXPECT_EQ(leaf_keys, expected);
}

TEST(BuildKeyedFiles, UsesTheGivenValueOrder) {
  const std::vector<Bytes> records = {text("a", 1), text("c", 1), text("b", 1)};
  KeyedFiles files;
  const ValueOrder descending = [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return -unsigned_bytes(a, b, n);
  };
  // The field is 1 byte and the position adds 4, hence the keysize of 5 given to the walk.
  ASSERT_EQ(build_keyed_files(1, {0, 1}, {3}, records, files, descending), "");
  std::vector<Bytes> leaf_keys;
  // The walk compares nothing, it only collects leaf keys in order.
  TreeWalk(files.index, 3, 5).run(leaf_keys);
  ASSERT_EQ(leaf_keys.size(), 3u);
  EXPECT_EQ(leaf_keys[0][0], 'c');
  EXPECT_EQ(leaf_keys[1][0], 'b');
  EXPECT_EQ(leaf_keys[2][0], 'a');
}

TEST(BuildKeyedFiles, RefusesAFieldOutsideTheRecord) {
  KeyedFiles files;
  EXPECT_NE(build_keyed_files(31, {1, 31}, {3}, {}, files), "");
  EXPECT_NE(build_keyed_files(31, {0, 0}, {3}, {}, files), "");
  // Here the field fits the record exactly and the order of 2 is what gets refused. The record
  // image must be empty as well, so a failed call hands back neither half of the pair.
  EXPECT_NE(build_keyed_files(31, {0, 31}, {2}, {}, files), "");
  EXPECT_TRUE(files.records.empty());
  EXPECT_TRUE(files.index.empty());
}

}  // namespace
}  // namespace bulkload
