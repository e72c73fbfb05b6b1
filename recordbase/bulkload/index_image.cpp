// The B+-tree index image, built bottom-up from keys in ascending order.
#include <algorithm>

#include "bulkload/bulkload.h"
#include "format/rb_format.h"

namespace bulkload {
namespace {

// Splits `count` entries into as few groups of at most `cap` as possible,
// their sizes differing by at most one, the larger groups last (three keys
// in leaves of two make the leaves {K1} and {K2, K3}). With cap >= 3 and more
// than one group every group gets at least two entries, so no internal node
// is left with a single child.
std::vector<std::size_t> split_evenly(std::size_t count, std::size_t cap) {
  const std::size_t groups = (count + cap - 1) / cap;
  std::vector<std::size_t> sizes(groups, count / groups);
  for (std::size_t i = 0; i < count % groups; ++i) ++sizes[groups - 1 - i];
  return sizes;
}

std::string check_shape(const TreeShape& shape, std::uint16_t keysize) {
  if (shape.order < 3) return "the order must be at least 3";
  if (keysize == 0) return "the key size must be at least 1";
  if (bt_blksize(shape.order, keysize) == 0)
    return "order and key size give a block larger than 65535 bytes";
  if (shape.leaf_keys > shape.order - 1) return "more keys per leaf than the order allows";
  if (shape.node_children > shape.order) return "more children per node than the order allows";
  if (shape.node_children != 0 && shape.node_children < 3)
    return "an internal node must be allowed at least 3 children";
  return "";
}

// Fills in one tree node at a time and encodes it into its block of the
// image. Slots a node does not use stay zero.
class NodeWriter {
 public:
  NodeWriter(Bytes& image, int order, std::uint16_t keysize)
      : image_(image), order_(order), keysize_(keysize),
        blksize_(bt_blksize(order, keysize)),
        keys_(std::size_t(order - 1) * keysize), children_(std::size_t(order)) {
    node_.keys = keys_.data();
    node_.children = children_.data();
  }

  // Begins the node at `blk`, the i-th of the `count` nodes of its level,
  // which take consecutive blocks.
  void begin(std::uint32_t blk, std::size_t i, std::size_t count, std::uint16_t nkeys) {
    blk_ = blk;
    node_.left = i == 0 ? 0 : blk - 1;
    node_.right = i + 1 == count ? 0 : blk + 1;
    node_.nkeys = static_cast<std::int16_t>(nkeys);
    std::fill(keys_.begin(), keys_.end(), 0);
    std::fill(children_.begin(), children_.end(), 0);
  }

  void key(std::size_t slot, const std::uint8_t* key) {
    std::copy_n(key, keysize_, keys_.begin() + std::ptrdiff_t((slot - 1) * keysize_));
  }

  void child(std::size_t slot, std::uint32_t child_blk) { children_[slot] = child_blk; }

  void end() const {
    unsigned char* block = image_.data() + BT_HDRSIZE + std::size_t{blk_ - 1} * blksize_;
    bt_ndencode(&node_, order_, keysize_, block);
  }

 private:
  Bytes& image_;
  int order_;
  std::uint16_t keysize_;
  std::uint32_t blksize_;
  Bytes keys_;
  std::vector<std::uint32_t> children_;
  btnode_t node_{};
  std::uint32_t blk_ = 0;
};

// One level as built: each node's block and the index of its smallest key.
struct BuiltLevel {
  std::vector<std::uint32_t> blocks;
  std::vector<std::size_t> smallest;
};

BuiltLevel write_leaves(NodeWriter& out, const Rows& keys,
                        const std::vector<std::size_t>& sizes) {
  BuiltLevel level;
  std::uint32_t blk = 1;
  std::size_t next_key = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i, ++blk) {
    out.begin(blk, i, sizes.size(), static_cast<std::uint16_t>(sizes[i]));
    level.blocks.push_back(blk);
    level.smallest.push_back(next_key);
    for (std::size_t slot = 1; slot <= sizes[i]; ++slot) out.key(slot, keys[next_key++]);
    out.end();
  }
  return level;
}

BuiltLevel write_internal(NodeWriter& out, const Rows& keys,
                          const BuiltLevel& below, const std::vector<std::size_t>& sizes) {
  BuiltLevel level;
  std::uint32_t blk = below.blocks.back() + 1;
  std::size_t next_child = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i, ++blk) {
    out.begin(blk, i, sizes.size(), static_cast<std::uint16_t>(sizes[i] - 1));
    level.blocks.push_back(blk);
    level.smallest.push_back(below.smallest[next_child]);
    for (std::size_t slot = 0; slot < sizes[i]; ++slot, ++next_child) {
      out.child(slot, below.blocks[next_child]);
      if (slot > 0) out.key(slot, keys[below.smallest[next_child]]);
    }
    out.end();
  }
  return level;
}

void write_header(Bytes& image, const TreeShape& shape, std::uint16_t keysize,
                  std::uint32_t root, std::uint32_t lastleaf, std::size_t keycount,
                  std::size_t height) {
  btheader_t hdr{};
  hdr.order = shape.order;
  hdr.keysize = keysize;
  hdr.root = root;
  hdr.firstleaf = root == 0 ? 0 : 1;
  hdr.lastleaf = lastleaf;
  hdr.keycount = static_cast<std::uint32_t>(keycount);
  hdr.height = static_cast<std::uint32_t>(height);
  bt_hdrencode(&hdr, image.data());
}

}  // namespace

std::string build_index(const TreeShape& shape, std::uint16_t keysize, const Rows& sorted_keys, Bytes& image) {
  image.clear();
  if (std::string why = check_shape(shape, keysize); !why.empty()) return why;
  if (sorted_keys.count > 0 && sorted_keys.size != keysize) return "a key is not exactly keysize bytes long";
  if (sorted_keys.count > 0xFFFFFFFFu) return "more keys than an index can count";

  const std::size_t leaf_cap = shape.leaf_keys ? shape.leaf_keys : shape.order - 1;
  const std::size_t node_cap = shape.node_children ? shape.node_children : shape.order;
  std::vector<std::vector<std::size_t>> levels;
  std::size_t blocks = 0;
  if (sorted_keys.count > 0) {
    levels.push_back(split_evenly(sorted_keys.count, leaf_cap));
    while (levels.back().size() > 1) levels.push_back(split_evenly(levels.back().size(), node_cap));
    for (const auto& level : levels) blocks += level.size();
  }

  image.assign(BT_HDRSIZE + blocks * bt_blksize(shape.order, keysize), 0);
  if (levels.empty()) {
    write_header(image, shape, keysize, 0, 0, 0, 0);
    return "";
  }
  NodeWriter out(image, shape.order, keysize);
  BuiltLevel built = write_leaves(out, sorted_keys, levels[0]);
  const std::uint32_t lastleaf = built.blocks.back();
  for (std::size_t h = 1; h < levels.size(); ++h)
    built = write_internal(out, sorted_keys, built, levels[h]);
  write_header(image, shape, keysize, built.blocks.back(), lastleaf, sorted_keys.count,
               levels.size());
  return "";
}

std::string build_index(const TreeShape& shape, std::uint16_t keysize,
                        const std::vector<Bytes>& sorted_keys, Bytes& image) {
  image.clear();
  for (const Bytes& key : sorted_keys)
    if (key.size() != keysize) return "a key is not exactly keysize bytes long";
  Bytes flat;
  flat.reserve(sorted_keys.size() * keysize);
  for (const Bytes& key : sorted_keys) flat.insert(flat.end(), key.begin(), key.end());
  return build_index(shape, keysize, Rows{flat.data(), sorted_keys.size(), keysize}, image);
}

}  // namespace bulkload
