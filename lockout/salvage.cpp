/*
 * Rebuilds a list of records from a damaged database by scanning blocks directly instead of
 * walking the tree. Both passes feed one Collector, which checks each name and keeps its first
 * occurrence. The record file goes first, because it sets the record size and its records hold
 * more than the name that a key gives.
 */
#include "salvage.h"

#include <algorithm>
#include <set>

#include "database.h"
#include "names.h"
#include "node_view.h"
#include "structure.h"

namespace lockout {
namespace {

// The names kept so far, to keep each once.
class Collector {
 public:
  explicit Collector(Salvage& salvage) : salvage_(salvage) {}

  // Offers the record (or key) whose first 31 bytes are `name`; `record` is
  // the whole record, null for a key, whose repeat of a record's name is
  // no loss. True when it was kept.
  bool offer(const std::uint8_t* name, const std::uint8_t* record) {
    NameKey key;
    std::copy_n(name, kNameLength, key.begin());
    // An all-zero name counts as an empty slot, not as a loss.
    if (std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; })) return false;
    // The name must encode back to the same 31 bytes, so stray bytes after its end also drop it.
    if (!name_fault(key_name(key.data())).empty() || name_key(key_name(key.data())) != key) {
      ++salvage_.dropped;
      return false;
    }
    if (!seen_.insert(key).second) {
      if (record != nullptr) ++salvage_.dropped;
      return false;
    }
    // A name known only from a key gets zeros for the rest: with a record size of 40, 31 key bytes
    // and 9 zeros.
    Bytes kept(salvage_.recsize, 0);
    if (record != nullptr) std::copy_n(record, salvage_.recsize, kept.begin());
    else std::copy(key.begin(), key.end(), kept.begin());
    salvage_.records.push_back(std::move(kept));
    return true;
  }

 private:
  Salvage& salvage_;
  std::set<NameKey> seen_;
};

// The record file's free list as far as it can be followed.
std::vector<bool> followable_free_list(const Bytes& data, std::uint32_t flhead, std::size_t block_size,
                                      std::uint32_t blocks) {
  std::vector<bool> free(std::size_t{blocks} + 1, false);
  // Stops at the end of the chain, at a number out of range or at a block already marked, so a
  // damaged list cannot loop: 2 -> 5 -> 2 marks 2 and 5 and ends.
  for (std::uint32_t n = flhead; n != 0 && n <= blocks && !free[n];) {
    free[n] = true;
    n = rb_get32(data.data() + LS_HDRSIZE + std::size_t{n - 1} * block_size + FREEBLK_NEXT);
  }
  return free;
}

void from_records(const Bytes& data, Collector& collector, Salvage& salvage) {
  if (data.size() < LS_HDRSIZE) return;
  lshdr_t header;
  ls_hdrdecode(data.data(), &header);
  if (header.recsize < kNameLength) return;
  salvage.recsize = header.recsize;
  const std::size_t block_size = ls_blksize(salvage.recsize);
  // A partial last block is not counted. The cap stays one below the largest 32-bit value, so that
  // `r <= blocks` can become false before `r` wraps.
  const auto blocks = static_cast<std::uint32_t>(
      std::min<std::size_t>((data.size() - LS_HDRSIZE) / block_size, 0xFFFFFFFEu));
  const std::vector<bool> free = followable_free_list(data, header.flhead, block_size, blocks);
  for (std::uint32_t r = 1; r <= blocks; ++r)
    if (!free[r]) collector.offer(record_data(data, salvage.recsize, r), record_data(data, salvage.recsize, r));
}

void from_index(const Bytes& index, Collector& collector, Salvage& salvage) {
  if (index.size() < BT_HDRSIZE) return;
  btheader_t header;
  bt_hdrdecode(index.data(), &header);
  if (header.keysize != kIndexKeySize) return;
  const std::int16_t order = header.order;
  const std::size_t block_size = bt_blksize(order, kIndexKeySize);
  if (block_size == 0) return;
  // An order that fails the check is not passed on, but the scan still uses it to size blocks.
  if (order_fault(order).empty()) salvage.order = order;
  const std::size_t blocks = (index.size() - BT_HDRSIZE) / block_size;
  for (std::size_t blk = 1; blk <= blocks; ++blk) {
    const NodeView node{index_block(index, block_size, static_cast<std::uint32_t>(blk)), order};
    // Takes keys only from nodes without a first child, and only when the count fits the order: 1
    // to 4 keys for order 5.
    if (node.child(0) != 0 || node.nkeys() < 1 || node.nkeys() > order - 1) continue;
    // Adds 1 only for a name that the records did not already give.
    for (int k = 1; k <= node.nkeys(); ++k) salvage.from_index += collector.offer(node.key(k), nullptr);
  }
}

}  // namespace

void salvage_names(const Bytes& data, const Bytes& index, Salvage& salvage) {
  salvage = {};
  Collector collector(salvage);
  from_records(data, collector, salvage);
  from_index(index, collector, salvage);
}

}  // namespace lockout
