// The format's encoders and decoders against images laid out by hand from
// the field tables: each structure decodes to the values written and
// encodes back to the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/rb_format.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Appends little-endian values of the given widths.
class Image {
 public:
  Image& u16(uint16_t v) { return put(v, 2); }
  Image& u32(uint32_t v) { return put(v, 4); }
  // The terminating NUL is not appended, so "NAMEX" adds exactly five bytes.
  Image& text(const char* s) {
    while (*s) bytes.push_back(static_cast<unsigned char>(*s++));
    return *this;
  }
  // Public so that a chain can end by copying the bytes out while the temporary Image still
  // exists.
  Bytes bytes;

 private:
  Image& put(uint32_t v, int width) {
    // The low byte goes first: u16(0x1234) appends 34 then 12. The test spells this out itself
    // instead of calling the library's put functions, so a byte-order mistake there cannot cancel
    // out.
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
};

TEST(RecordFormat, HeaderRoundTrip) {
  // Every byte of flhead differs, so a swapped pair would show; the three list words differ from
  // one another for the same reason.
  const Bytes file = Image()
                         .u32(0x04030201).u16(0x1234).u16(0x8001)
                         .u32(0x11111111).u32(0x22222222).u32(0x33333333)
                         .bytes;
  ASSERT_EQ(file.size(), size_t{LS_HDRSIZE});
  lshdr_t hdr{};
  ls_hdrdecode(file.data(), &hdr);
  EXPECT_EQ(hdr.flhead, 0x04030201u);
  EXPECT_EQ(hdr.recsize, 0x1234);
  EXPECT_EQ(hdr.hdrflags, 0x8001);
  // The 0xEE fill makes a byte the encoder fails to write differ from the expected image.
  Bytes encoded(LS_HDRSIZE, 0xEE);
  ls_hdrencode(&hdr, encoded.data());
  EXPECT_EQ(encoded, file);

  // A writer sets the record list it keeps in the reserved words.
  lshdr_t written{0x04030201, 0x1234, 0x8001, {}};
  // Covers the other way to fill the reserved words: here they are set from numbers, while the
  // first half carried them over from a decoded header.
  ls_hdrsetlist(&written, 0x11111111, 0x22222222, 0x33333333);
  ls_hdrencode(&written, encoded.data());
  EXPECT_EQ(encoded, file);
}

TEST(RecordFormat, RecordBlockRoundTrip) {
  const Bytes file = Image().u32(7).u32(0xFFFFFFFE).text("NAMEX").bytes;
  // Two 4-byte links and 5 data bytes make 13.
  ASSERT_EQ(file.size(), ls_blksize(5));
  Bytes data(5);
  // Decoding writes through recbuf, so data has to be sized to the record before the call.
  lsrec_t rec{{0, 0}, data.data()};
  ls_rcdecode(file.data(), 5, &rec);
  EXPECT_EQ(rec.links[0], 7u);
  EXPECT_EQ(rec.links[1], 0xFFFFFFFEu);
  EXPECT_EQ(data, (Bytes{'N', 'A', 'M', 'E', 'X'}));
  Bytes encoded(file.size(), 0xEE);
  ls_rcencode(&rec, 5, encoded.data());
  EXPECT_EQ(encoded, file);
}

TEST(IndexFormat, HeaderRoundTrip) {
  // 0xFFFD is -3 as a 16-bit two's complement number. A negative order describes no usable tree,
  // but the header codec must carry it unchanged, since rejecting it is left to bt_blksize.
  const Bytes file = Image()
                         .u32(0x0A0B0C0D).u16(0xFFFD).u16(35).u16(1)
                         .u32(9).u32(1).u32(8).u32(0x87654321).u32(3)
                         .bytes;
  ASSERT_EQ(file.size(), size_t{BT_HDRSIZE});
  btheader_t hdr{};
  bt_hdrdecode(file.data(), &hdr);
  EXPECT_EQ(hdr.flhead, 0x0A0B0C0Du);
  EXPECT_EQ(hdr.order, -3) << "the order is signed";
  EXPECT_EQ(hdr.keysize, 35);
  EXPECT_EQ(hdr.hdrflags, 1);
  EXPECT_EQ(hdr.root, 9u);
  EXPECT_EQ(hdr.firstleaf, 1u);
  EXPECT_EQ(hdr.lastleaf, 8u);
  EXPECT_EQ(hdr.keycount, 0x87654321u);
  EXPECT_EQ(hdr.height, 3u);
  Bytes encoded(BT_HDRSIZE, 0xEE);
  bt_hdrencode(&hdr, encoded.data());
  EXPECT_EQ(encoded, file);
}

// Order 3, 4-byte keys: two key slots, then three child slots.
TEST(IndexFormat, NodeRoundTrip) {
  const Bytes file = Image()
                         .u32(0x01020304).u32(6).u16(0xFFFF)
                         .text("ABCDEFGH")
                         .u32(7).u32(8).u32(0x90000009)
                         .bytes;
  // Two 4-byte keys, three 4-byte children and the 10 bytes before them: 8 + 12 + 10 = 30.
  ASSERT_EQ(file.size(), bt_blksize(3, 4));
  EXPECT_EQ(bt_ndnkeys(file.data()), -1) << "the key count is signed";
  // The in-memory node has a slot of each kind more; decoding leaves it.
  Bytes keys(3 * 4, 0xEE);
  std::vector<uint32_t> children(4, 0xEEEEEEEE);
  // The node only points at the two vectors, so checking them afterwards shows what decoding
  // wrote.
  btnode_t node{0, 0, 0, keys.data(), children.data()};
  bt_nddecode(file.data(), 3, 4, &node);
  EXPECT_EQ(node.left, 0x01020304u);
  EXPECT_EQ(node.right, 6u);
  EXPECT_EQ(node.nkeys, -1);
  // The block fills 8 of the 12 key bytes although nkeys is -1, because slots are copied by order
  // and not by count. The last 4 keep their fill.
  EXPECT_EQ(keys, (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(children, (std::vector<uint32_t>{7, 8, 0x90000009, 0xEEEEEEEE}));
  Bytes encoded(file.size(), 0xEE);
  // The node's third key slot and fourth child slot have no place in the block, so the encoded
  // size stays at 30 bytes.
  bt_ndencode(&node, 3, 4, encoded.data());
  EXPECT_EQ(encoded, file);
}

TEST(IndexFormat, BlockSizeOnlyForOrdersAndSizesThatFit16Bits) {
  // The sizes follow (order - 1) * keysize + 4 * order + 10, so order 3 with 35-byte keys gives 70
  // + 12 + 10 = 92. Key sizes 65517 and 65518 at order 2 sit on either side of the limit, giving
  // 65535 and 65536, and the second is refused. Orders 1, 0 and -5 are refused before any
  // arithmetic.
  const struct {
    int order;
    unsigned keysize;
    uint32_t size;
  } cases[] = {
      {3, 35, 92},     {32, 35, 1223}, {2, 0, 18},  {2, 65517, 65535},
      {2, 65518, 0},   {1, 35, 0},     {0, 35, 0},  {-5, 35, 0},
      {32767, 35, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bt_blksize(c.order, c.keysize), c.size) << c.order << " " << c.keysize;
}

}  // namespace
