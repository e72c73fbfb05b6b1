// Test support for the B-tree layer and the layers above it: index files
// written from the bulk loader's images or patched by hand, key values whose
// byte order is their numeric order, and a check that every test leaves the
// B-tree table free.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "btree/btree_internal.h"
#include "bulkload/bulkload.h"
#include "testing/rb_test_files.h"

using bulkload::Bytes;

class BtreeTest : public RecordBaseTest {
 protected:
  void TearDown() override {
    release_left_behind(btb, "B-tree", bt_isopen, btclose);
    RecordBaseTest::TearDown();
  }

  static void write_bytes(const std::string& name, const Bytes& bytes) {
    write_file(name, FileImage().text(std::string(bytes.begin(), bytes.end())));
  }
  // Overwrites `bytes` at `offset` of a file, as a writer sharing it would.
  static void patch_bytes(const std::string& name, long offset, const Bytes& bytes) {
    patch_file(name, offset, FileImage().text(std::string(bytes.begin(), bytes.end())));
  }
};

// The key definition of a single ascending (or descending) byte field that
// covers the whole key.
inline std::vector<btfield_t> whole_key(uint16_t keysize, uint16_t flags = BTF_ASC) {
  return {btfield_t{0, keysize, ucharvcmp, flags}};
}

// A key of `keysize` bytes that begins with `value` big-endian, so that
// unsigned byte order is numeric order.
inline Bytes number_key(uint32_t value, uint16_t keysize) {
  Bytes key(keysize, 0);
  for (int i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  return key;
}

inline Bytes text_key(const char* text, uint16_t keysize) {
  Bytes key(keysize, 0);
  std::memcpy(key.data(), text, std::strlen(text));
  return key;
}

inline Bytes le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

// The key under the cursor, or an empty key when there is none.
inline Bytes current_key(btree_t* btp) {
  Bytes key(btp->hdr.keysize);
  if (btgetk(btp, key.data()) < 0) return {};
  return key;
}

// The three-key index of order 3 and key size 35 laid out by hand: leaves 1
// {k1} and 2 {k2, k3} under root 3 {k2}; 306 bytes, node n at 30 + (n-1)*92.
// `leaf2` may replace the second leaf's keys (a separator whose leaf copy is
// gone).
inline FileImage example_index(const Bytes& k1, const Bytes& k2, const Bytes& k3,
                               std::vector<Bytes> leaf2 = {}) {
  if (leaf2.empty()) leaf2 = {k2, k3};
  auto keys = [](FileImage& image, const std::vector<Bytes>& ks) {
    for (const Bytes& k : ks) image.text(std::string(k.begin(), k.end()));
    image.fill((2 - ks.size()) * 35, 0);
  };
  FileImage image;
  image.u32(0).u16(3).u16(35).u16(0).u32(3).u32(1).u32(2).u32(3).u32(2);
  image.u32(0).u32(2).u16(1);  // block 1, a leaf
  keys(image, {k1});
  image.fill(12, 0);
  image.u32(1).u32(0).u16(static_cast<unsigned>(leaf2.size()));  // block 2, a leaf
  keys(image, leaf2);
  image.fill(12, 0);
  image.u32(0).u32(0).u16(1);  // block 3, the root
  keys(image, {k2});
  image.u32(1).u32(2).u32(0);
  return image;
}

// A test on one open B-tree, btp, over keys of 35 bytes such as the example
// tree's k1 < k2 < k3: a tree still open at the end is closed, and must
// close cleanly.
class OneBtreeTest : public BtreeTest {
 protected:
  void TearDown() override {
    close_left_open(btp, btclose);
    BtreeTest::TearDown();
  }

  const Bytes k1 = text_key("ADAMS", 35), k2 = text_key("BAKER", 35), k3 = text_key("CLARK", 35);
  std::vector<btfield_t> fields = whole_key(35);
  btree_t* btp = nullptr;
};

// Node offsets in the example.
constexpr long kExampleBlock1 = 30, kExampleBlock2 = 122, kExampleRoot = 214;
constexpr long kExampleChildren = 80;  // child slots within a node
