// The findings of `verify` beyond the structure a reader relies on.
#include <algorithm>

#include "database_files.h"
#include "node_view.h"
#include "structure.h"

namespace lockout {
namespace {

const std::string kData = std::string(kDataFileName) + ": ";
const std::string kIndex = std::string(kIndexFileName) + ": ";

std::string hex16(std::uint16_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
  return out;
}

std::string undefined_status_bits(std::uint16_t bits, const std::string& label) {
  if ((bits & ~kInconsistentBit) == 0) return "";
  return label + "the header's status bits " + hex16(bits) + " hold flags no reader defines";
}

std::string records_indexed_once(const Bytes& data, const DatabaseContents& contents) {
  std::vector<std::uint32_t> keys_of(std::size_t{contents.record_count} + 1, 0);
  for (const IndexEntry& entry : contents.entries) ++keys_of[entry.position];
  // Labels are made only for the fault: a database holds up to millions of
  // records.
  auto label = [&](std::uint32_t r) { return kData + "record " + std::to_string(r) + " "; };
  auto name = [&](std::uint32_t r) { return quoted_key(record_data(data, contents.recsize, r)); };
  for (std::uint32_t r = 1; r <= contents.record_count; ++r) {
    if (contents.free_records[r]) {
      const std::uint8_t* block = record_data(data, contents.recsize, r) - LSREC_DATA;
      const std::uint8_t* after_link = block + FREEBLK_NEXT + 4;
      if (std::any_of(after_link, block + ls_blksize(contents.recsize), [](std::uint8_t b) { return b != 0; }))
        return label(r) + "is free but holds bytes after its link";
      continue;
    }
    if (keys_of[r] == 0) return label(r) + name(r) + " is in no key of the index, so no caller can match it";
    if (keys_of[r] > 1) return label(r) + name(r) + " is in " + std::to_string(keys_of[r]) + " keys of the index";
  }
  return "";
}

// The writer leaves every slot past the ones in use zero, and a reader
// takes bytes there for damage: a count cut short hides keys that still
// stand in the node.
std::string unused_slots_zero(const NodeView& node, std::uint32_t blk) {
  const std::string label = kIndex + "block " + std::to_string(blk) + " ";
  const int nkeys = node.nkeys();
  for (int slot = nkeys + 1; slot < node.order; ++slot) {
    const std::uint8_t* key = node.key(slot);
    if (std::any_of(key, key + kIndexKeySize, [](std::uint8_t b) { return b != 0; }))
      return label + "has key slot " + std::to_string(slot) + " past the keys in use (" + std::to_string(nkeys) +
             "), and it is not zero";
  }
  const bool leaf = node.child(0) == 0;
  for (int slot = leaf ? 1 : nkeys + 1; slot < node.order; ++slot)
    if (node.child(slot) != 0)
      return label + (leaf ? "is a leaf with child slot " + std::to_string(slot) + " in use"
                           : "has child slot " + std::to_string(slot) + " past the children in use (" +
                                 std::to_string(nkeys + 1) + "), and it is not zero");
  return "";
}

std::string blocks_accounted_for(const Bytes& index, const DatabaseContents& contents) {
  const std::size_t block_size = bt_blksize(contents.order, kIndexKeySize);
  for (std::uint32_t blk = 1; blk <= contents.index_blocks; ++blk) {
    if (contents.free_blocks[blk]) continue;
    if (!contents.tree_blocks[blk])
      return kIndex + "block " + std::to_string(blk) + " is neither a node of the tree nor on the free-block list";
    const NodeView node{index_block(index, block_size, blk), contents.order};
    if (std::string why = unused_slots_zero(node, blk); !why.empty()) return why;
  }
  return "";
}

}  // namespace

std::string check_completeness(const Bytes& data, const Bytes& index, const DatabaseContents& contents) {
  lshdr_t data_header;
  ls_hdrdecode(data.data(), &data_header);
  btheader_t index_header;
  bt_hdrdecode(index.data(), &index_header);
  if (std::string why = undefined_status_bits(data_header.hdrflags, kData); !why.empty()) return why;
  if (std::string why = undefined_status_bits(index_header.hdrflags, kIndex); !why.empty()) return why;
  if (std::string why = records_indexed_once(data, contents); !why.empty()) return why;
  return blocks_accounted_for(index, contents);
}

}  // namespace lockout
