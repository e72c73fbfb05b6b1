/*
 * Checks both files from the outside in and stops at the first fault, which travels up as a
 * message while "" means sound. check_structure takes the record file first, then the index
 * header, then the tree, then the record position of each key. Each step relies on what the
 * earlier ones proved: the header checks fix the block size, check_blocks the number of blocks and
 * the free list, and only then are block numbers turned into addresses. TreeCheck walks the tree a
 * level at a time and fills the caller's DatabaseContents as it goes.
 */
#include "structure.h"

#include <cstring>

#include "database_files.h"
#include "node_view.h"

namespace lockout {
namespace {

const std::string kData = std::string(kDataFileName) + ": ";
const std::string kIndex = std::string(kIndexFileName) + ": ";

std::string block_label(std::uint32_t blk) { return kIndex + "block " + std::to_string(blk) + " "; }

// A file of a header and equal blocks, as far as both of ours share it.
struct BlockFile {
  // Only a reference: the bytes must outlive this object and the key pointers taken from its
  // blocks.
  const Bytes& bytes;
  std::size_t header_size;
  std::size_t block_size;
  std::uint32_t blocks = 0;   // whole blocks after the header
  std::vector<bool> free;     // index = block number
  // Numbers start at 1, as 0 means "no block" in links. Nothing is checked here, so the caller
  // must know that n lies in 1 to `blocks`.
  const std::uint8_t* block(std::uint32_t n) const {
    return bytes.data() + header_size + std::size_t{n - 1} * block_size;
  }
};

// Counts the blocks and follows the free list from its head, `flhead`.
std::string check_blocks(BlockFile& file, std::uint32_t flhead, const std::string& label) {
  // check_header_size must have passed, or this unsigned subtraction would wrap around.
  const std::size_t body = file.bytes.size() - file.header_size;
  if (body % file.block_size != 0)
    return label + "the file ends in a partial block: " + std::to_string(body % file.block_size) +
           " bytes follow block " + std::to_string(body / file.block_size);
  // Block numbers have 32 bits; the limit keeps the cast below exact.
  if (body / file.block_size >= 0xFFFFFFFFu) return label + "the file holds more blocks than it can number";
  file.blocks = static_cast<std::uint32_t>(body / file.block_size);
  file.free.assign(std::size_t{file.blocks} + 1, false);
  // The step to the next link reads block n only after the body has found n in range and not yet
  // listed. Each pass marks a new block, so the loop ends after at most `blocks` passes. With the
  // head at 3 and block 3 linking to itself, the second pass finds free[3] set and reports the
  // circle.
  for (std::uint32_t n = flhead; n != 0; n = rb_get32(file.block(n) + FREEBLK_NEXT)) {
    if (n > file.blocks)
      return label + "the free-block list names block " + std::to_string(n) +
             ", past the end of the file";
    if (file.free[n])
      return label + "the free-block list runs in a circle at block " + std::to_string(n);
    file.free[n] = true;
  }
  return "";
}

std::string check_header_size(const Bytes& bytes, std::size_t header_size, const std::string& label) {
  if (bytes.size() < header_size)
    return label + "the file is shorter than its " + std::to_string(header_size) + "-byte header (" +
           std::to_string(bytes.size()) + " bytes)";
  return "";
}

std::string check_status(std::uint16_t hdrflags, const std::string& label) {
  if (hdrflags & kInconsistentBit) return label + "the file is marked inconsistent: an update of it did not finish";
  return "";
}

// Key order of the index: the name as 31 unsigned bytes, then the record
// position as a number.
int compare_keys(const std::uint8_t* a, const std::uint8_t* b) {
  // memcmp compares unsigned bytes, so names with bytes above 127 sort after ASCII. Equal names
  // are told apart by position, which lets a name occur twice and the order still be strict.
  if (const int by_name = std::memcmp(a, b, kNameLength); by_name != 0) return by_name;
  const std::uint32_t pa = rb_get32(a + kNameLength), pb = rb_get32(b + kNameLength);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// A node still to be checked, with the key range its parent allows it:
// [low, high), null standing for no bound.
struct Pending {
  // The bounds point at whole keys inside the parents' nodes in the index bytes, not at copies, so
  // they stay valid when the lists of pending nodes are moved or dropped.
  std::uint32_t block;
  const std::uint8_t* low;
  const std::uint8_t* high;
};

// Walks the tree breadth first, because the left and right links can only be compared when the
// whole level is known in order. It holds references alone, so the file, header and contents given
// to it must outlive run().
class TreeCheck {
 public:
  TreeCheck(const BlockFile& file, const btheader_t& header, DatabaseContents& contents)
      : file_(file), header_(header), entries_(contents.entries), seen_(contents.tree_blocks),
        leaves_(contents.leaves) {
    // Sized like the free list, blocks + 1, so both can be indexed by the same block number.
    seen_.assign(file.free.size(), false);
  }

  std::string run() {
    // The root has no parent, so no key bounds it on either side.
    std::vector<Pending> level{{header_.root, nullptr, nullptr}};
    for (std::uint32_t depth = 1; depth <= header_.height; ++depth) {
      // All nodes of a level must exist before their links are compared.
      for (const Pending& node : level)
        if (std::string why = claim_block(node.block, depth); !why.empty()) return why;
      std::vector<Pending> below;
      for (std::size_t i = 0; i < level.size(); ++i) {
        // The neighbours come from the parents' child slots, not from the nodes themselves. The
        // outermost nodes of a level must link to 0.
        const std::uint32_t left = i == 0 ? 0 : level[i - 1].block;
        const std::uint32_t right = i + 1 == level.size() ? 0 : level[i + 1].block;
        if (std::string why = check_node(level[i], left, right, depth, below); !why.empty())
          return why;
      }
      // The header check has made sure that height is at least 1, so a tree that passes its levels
      // always ends here.
      if (depth == header_.height) {
        for (const Pending& leaf : level) leaves_.push_back(leaf.block);
        return check_leaf_level(level);
      }
      level = std::move(below);
    }
    return "";
  }

 private:
  // A block the tree uses: it must exist, be free of the free list, and be
  // used once, which also ends any cycle of child links.
  std::string claim_block(std::uint32_t blk, std::uint32_t depth) {
    // Has to come first, as the number is used as an index below. A link to 99 in a file of 3
    // blocks stops here.
    if (blk == 0 || blk > file_.blocks)
      return kIndex + "the tree names block " + std::to_string(blk) + " at depth " +
             std::to_string(depth) + ", which the file does not hold (" +
             std::to_string(file_.blocks) + " blocks)";
    if (seen_[blk]) return block_label(blk) + "is reached twice in the tree";
    if (file_.free[blk]) return block_label(blk) + "is in the tree and on the free-block list";
    seen_[blk] = true;
    return "";
  }

  // Checks one claimed node and, above the leaf level, appends its children to `below`. Nodes are
  // visited left to right, so `below` comes out in key order too.
  std::string check_node(const Pending& node_ref, std::uint32_t left, std::uint32_t right,
                         std::uint32_t depth, std::vector<Pending>& below) const {
    const std::uint32_t blk = node_ref.block;
    const std::string label = block_label(blk);
    const NodeView node{file_.block(blk), header_.order};
    const int nkeys = node.nkeys();
    // The loops over keys and child slots run up to this count, so it is checked before any of
    // them. Order 3 allows 1 or 2 keys; a negative count is refused as well.
    if (nkeys < 1 || nkeys > header_.order - 1)
      return label + "holds " + std::to_string(nkeys) + " keys; a node holds 1 to " +
             std::to_string(header_.order - 1);
    if (node.left() != left)
      return label + "links left to block " + std::to_string(node.left()) + ", but its level says " +
             std::to_string(left);
    if (node.right() != right)
      return label + "links right to block " + std::to_string(node.right()) + ", but its level says " +
             std::to_string(right);

    // Child slot 0 alone decides what a node is; the other slots are checked against that decision
    // later.
    const bool leaf = node.child(0) == 0;
    if (leaf && depth != header_.height)
      return label + "is a leaf at depth " + std::to_string(depth) + ", but the tree's height is " +
             std::to_string(header_.height);
    if (!leaf && depth == header_.height)
      return label + "is not a leaf, though it lies at depth " + std::to_string(depth) +
             ", the tree's height";
    // The keys are checked before take_children passes them on as bounds for the next level.
    if (std::string why = check_keys(node, node_ref, label); !why.empty()) return why;
    return leaf ? take_leaf(node, label) : take_children(node, node_ref, label, below);
  }

  // The range includes its low end and excludes its high end, because a separator may occur again
  // as the first key on its right. Under a root holding only BETTY, the left leaf must stay below
  // BETTY, while the right leaf may begin with that same key.
  static std::string check_keys(const NodeView& node, const Pending& range,
                                const std::string& label) {
    for (int k = 1; k <= node.nkeys(); ++k) {
      const std::uint8_t* key = node.key(k);
      // Equality counts as out of order, so the same name with the same position cannot stand
      // twice.
      if (k > 1 && compare_keys(node.key(k - 1), key) >= 0)
        return label + "holds key " + std::to_string(k) + " out of order: it does not come after key " +
               std::to_string(k - 1);
      if ((range.low && compare_keys(key, range.low) < 0) ||
          (range.high && compare_keys(key, range.high) >= 0))
        return label + "holds key " + std::to_string(k) + " " + quoted_key(key) +
               ", which lies outside the range its parent gives the node";
    }
    return "";
  }

  // Appends the leaf's keys to the contents. Leaves are visited left to right, so the entries end
  // up in key order for the whole index.
  std::string take_leaf(const NodeView& node, const std::string& label) const {
    for (int k = 1; k <= node.nkeys(); ++k) {
      if (node.child(k) != 0) return label + "is a leaf with child slot " + std::to_string(k) + " in use";
      IndexEntry entry;
      std::memcpy(entry.name.data(), node.key(k), kNameLength);
      entry.position = rb_get32(node.key(k) + kNameLength);
      entries_.push_back(entry);
    }
    return "";
  }

  // Child c lies between key c and key c + 1, and the two outer children take over the node's own
  // bounds. With one key, child 0 gets [low, key 1) and child 1 gets [key 1, high).
  static std::string take_children(const NodeView& node, const Pending& range,
                                   const std::string& label, std::vector<Pending>& below) {
    const int nkeys = node.nkeys();
    for (int c = 0; c <= nkeys; ++c) {
      if (node.child(c) == 0) return label + "has child slot " + std::to_string(c) + " set to 0";
      below.push_back({node.child(c), c == 0 ? range.low : node.key(c),
                       c == nkeys ? range.high : node.key(c + 1)});
    }
    return "";
  }

  // Runs once all leaves are read, since the key count is compared with the entries collected from
  // them.
  std::string check_leaf_level(const std::vector<Pending>& leaves) const {
    if (header_.firstleaf != leaves.front().block)
      return kIndex + "the header's first leaf is block " + std::to_string(header_.firstleaf) +
             ", but the tree's is " + std::to_string(leaves.front().block);
    if (header_.lastleaf != leaves.back().block)
      return kIndex + "the header's last leaf is block " + std::to_string(header_.lastleaf) +
             ", but the tree's is " + std::to_string(leaves.back().block);
    if (header_.keycount != entries_.size())
      return kIndex + "the header counts " + std::to_string(header_.keycount) +
             " keys, but the leaves hold " + std::to_string(entries_.size());
    return "";
  }

  const BlockFile& file_;
  const btheader_t& header_;
  // These three refer to the caller's DatabaseContents, which is why const methods can add to them
  // and why a check that fails halfway leaves partial results there.
  std::vector<IndexEntry>& entries_;
  std::vector<bool>& seen_;
  std::vector<std::uint32_t>& leaves_;
};

// Sets the real block size from the header's record size before the blocks are counted; a record
// size of 31 gives blocks of 39 bytes.
std::string check_record_file(const Bytes& data, BlockFile& file, std::uint16_t& recsize) {
  if (std::string why = check_header_size(data, LS_HDRSIZE, kData); !why.empty()) return why;
  lshdr_t header;
  ls_hdrdecode(data.data(), &header);
  if (std::string why = check_status(header.hdrflags, kData); !why.empty()) return why;
  recsize = header.recsize;
  if (recsize < kNameLength)
    return kData + "the record size " + std::to_string(recsize) + " is smaller than the " +
           std::to_string(kNameLength) + "-byte name";
  file.block_size = ls_blksize(recsize);
  return check_blocks(file, header.flhead, kData);
}

std::string check_index_header(const Bytes& index, BlockFile& file, btheader_t& header) {
  if (std::string why = check_header_size(index, BT_HDRSIZE, kIndex); !why.empty()) return why;
  bt_hdrdecode(index.data(), &header);
  if (std::string why = check_status(header.hdrflags, kIndex); !why.empty()) return why;
  // The order is signed, so this also turns away negative values before a block size is computed
  // from them.
  if (header.order < 2) return kIndex + "the order " + std::to_string(header.order) + " cannot describe a tree";
  if (header.keysize != kIndexKeySize)
    return kIndex + "the key size is " + std::to_string(header.keysize) + ", but a name index has " +
           std::to_string(kIndexKeySize) + "-byte keys";
  file.block_size = bt_blksize(header.order, header.keysize);
  // bt_blksize gives 0 for a block too large for 16 bits. check_blocks divides by this size, so 0
  // must not get through.
  if (file.block_size == 0)
    return kIndex + "the order " + std::to_string(header.order) + " gives blocks larger than 65535 bytes";
  if (std::string why = check_blocks(file, header.flhead, kIndex); !why.empty()) return why;

  // With no root there is nothing to walk, so the other tree fields must all be 0 and the height
  // test below does not apply.
  if (header.root == 0) {
    if (header.height != 0 || header.firstleaf != 0 || header.lastleaf != 0 || header.keycount != 0)
      return kIndex + "the tree is empty (root 0), but its header gives height " + std::to_string(header.height) +
             ", leaves " + std::to_string(header.firstleaf) + " and " +
             std::to_string(header.lastleaf) + " and " + std::to_string(header.keycount) + " keys";
    return "";
  }
  // Every level takes a block of its own.
  if (header.height == 0 || header.height > file.blocks)
    return kIndex + "the height " + std::to_string(header.height) + " does not fit a tree of " +
           std::to_string(file.blocks) + " blocks with root " + std::to_string(header.root);
  return "";
}

// Ties the two files together. For each key the tests run from 0 over the upper limit to the free
// list, so a position is proved usable before it indexes anything or a record is read. The key
// numbers in messages count over the whole index in key order, not within a block.
std::string check_positions(const Bytes& data, const BlockFile& records, std::uint16_t recsize,
                            const std::vector<IndexEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& entry = entries[i];
    // Made only for the fault: an index holds up to millions of keys.
    auto label = [&] {
      return kIndex + "key " + std::to_string(i + 1) + " " + quoted_key(entry.name.data()) + " ";
    };
    if (entry.position == 0) return label() + "holds no record position";
    if (entry.position > records.blocks)
      return label() + "names record " + std::to_string(entry.position) +
             ", past the end of " + kDataFileName + " (" + std::to_string(records.blocks) +
             " records)";
    if (records.free[entry.position])
      return label() + "names record " + std::to_string(entry.position) + ", which is a free block";
    // All 31 bytes count, the zero padding included, so a stray byte after the end of a name is a
    // difference.
    if (std::memcmp(record_data(data, recsize, entry.position), entry.name.data(), kNameLength) != 0)
      return label() + "names record " + std::to_string(entry.position) + ", which holds the name " +
             quoted_key(record_data(data, recsize, entry.position));
  }
  return "";
}

}  // namespace

// The position must be at least 1 and within the file; it is not checked here. With 31-byte
// records, position 3 starts at 20 + 2 * 39 + 8 = 106. The product is taken in size_t, and the
// result points into `data`.
const std::uint8_t* record_data(const Bytes& data, std::uint16_t recsize, std::uint32_t position) {
  return data.data() + LS_HDRSIZE + std::size_t{position - 1} * ls_blksize(recsize) + LSREC_DATA;
}

std::string check_structure(const Bytes& data, const Bytes& index, DatabaseContents& contents) {
  contents = {};
  // The block size 1 only holds the place until the header check puts in the real one.
  BlockFile records{data, LS_HDRSIZE, 1, 0, {}};
  if (std::string why = check_record_file(data, records, contents.recsize); !why.empty()) return why;
  BlockFile nodes{index, BT_HDRSIZE, 1, 0, {}};
  btheader_t header{};
  if (std::string why = check_index_header(index, nodes, header); !why.empty()) return why;
  contents.order = header.order;
  contents.height = header.height;
  contents.record_count = records.blocks;
  contents.index_blocks = nodes.blocks;
  contents.free_records = records.free;
  contents.free_blocks = nodes.free;
  // TreeCheck does the same, but it is not run for an empty tree, and callers still need a list as
  // long as free_blocks.
  contents.tree_blocks.assign(nodes.free.size(), false);
  // An empty index has no keys and so no positions to compare, whatever records the other file
  // holds.
  if (header.root == 0) return "";
  if (std::string why = TreeCheck(nodes, header, contents).run(); !why.empty()) return why;
  return check_positions(data, records, contents.recsize, contents.entries);
}

}  // namespace lockout
