/*
 * Builds in memory the two files of a lock-out database: a data file of name records and a B-tree
 * index over them. Records go out in the order given, while their keys are sorted, packed into
 * leaves and grouped level by level until one root is left. Blocks are numbered during that climb,
 * because parents store their children's numbers and the header the root's, so the index bytes are
 * laid down last.
 */
#include "lockout_fixture.h"

#include <algorithm>

namespace lockout_fixture {
namespace {

void put16(std::string& out, std::size_t at, uint32_t value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::size_t at, uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}

std::string padded(const std::string& name, std::size_t size) {
  std::string field = name.substr(0, size);
  field.resize(size, '\0');
  return field;
}

// Leaves hold the full set of keys. An internal node has one key fewer than children, and key k is
// the smallest key under child k + 1.
struct Node {
  std::vector<std::string> keys;
  std::vector<uint32_t> children;  // empty for a leaf
  std::string smallest;            // smallest key of the subtree
  uint32_t block = 0;
};

// Groups of at most `most` items; a last group of one item borrows one from
// the group before it so that no internal node is left with a single child.
std::vector<std::pair<std::size_t, std::size_t>> groups(std::size_t count, std::size_t most) {
  // With count 7 and most 3, the split 3, 3, 1 becomes 3, 2, 2. With most 2 a lone item stays,
  // since borrowing from a pair would only move it; leaves of order 3 end this way.
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t start = 0; start < count; start += most) out.push_back({start, std::min(most, count - start)});
  if (out.size() > 1 && out.back().second == 1 && most > 2) {
    out[out.size() - 2].second -= 1;
    out.back().first -= 1;
    out.back().second += 1;
  }
  return out;
}

std::string node_block(const Node& node, uint32_t left, uint32_t right, int order) {
  // Both areas are sized by the order, not by what the node holds, so all blocks are equally long:
  // order 3 with 35-byte keys puts the children at 80 and the end at 92.
  const std::size_t keys_at = 10;
  const std::size_t children_at = keys_at + static_cast<std::size_t>(order - 1) * kKeySize;
  std::string block(children_at + 4 * static_cast<std::size_t>(order), '\0');
  put32(block, 0, left);
  put32(block, 4, right);
  put16(block, 8, static_cast<uint32_t>(node.keys.size()));
  for (std::size_t k = 0; k < node.keys.size(); ++k) block.replace(keys_at + k * kKeySize, kKeySize, node.keys[k]);
  for (std::size_t c = 0; c < node.children.size(); ++c) put32(block, children_at + 4 * c, node.children[c]);
  return block;
}

}  // namespace

Database build(const std::vector<std::string>& names, int order, uint16_t recsize) {
  Database db;
  db.dat.assign(20, '\0');
  put16(db.dat, 4, recsize);
  std::vector<std::string> keys;
  // Positions count from 1 and are fixed before the sort, so a key still leads to its record and
  // equal names get distinct keys.
  for (std::size_t i = 0; i < names.size(); ++i) {
    db.dat += std::string(8, '\0') + padded(names[i], recsize);
    std::string key = padded(names[i], kNameSize) + std::string(4, '\0');
    put32(key, kNameSize, static_cast<uint32_t>(i + 1));
    keys.push_back(key);
  }
  // Unsigned byte order of the name, then of the little-endian position.
  std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    const int by_name = a.compare(0, kNameSize, b, 0, kNameSize);
    if (by_name != 0) return by_name < 0;
    return std::lexicographical_compare(a.rbegin(), a.rbegin() + 4, b.rbegin(), b.rbegin() + 4);
  });

  std::vector<std::vector<Node>> levels;
  std::vector<Node> level;
  for (auto [start, count] : groups(keys.size(), static_cast<std::size_t>(order - 1))) {
    Node leaf;
    leaf.keys.assign(keys.begin() + static_cast<long>(start), keys.begin() + static_cast<long>(start + count));
    leaf.smallest = leaf.keys.front();
    level.push_back(leaf);
  }
  uint32_t next_block = 1;
  while (!level.empty()) {
    // Numbers start at 1 because 0 means no neighbour, and they must be set before the parents
    // copy them.
    for (Node& node : level) node.block = next_block++;
    levels.push_back(level);
    if (level.size() == 1) break;
    std::vector<Node> parents;
    for (auto [start, count] : groups(level.size(), static_cast<std::size_t>(order))) {
      Node parent;
      for (std::size_t i = start; i < start + count; ++i) {
        parent.children.push_back(level[i].block);
        if (i > start) parent.keys.push_back(level[i].smallest);
      }
      parent.smallest = level[start].smallest;
      parents.push_back(parent);
    }
    level = parents;
  }

  db.ndx.assign(30, '\0');
  put16(db.ndx, 4, static_cast<uint32_t>(order));
  put16(db.ndx, 6, kKeySize);
  // For 5 names at order 3 the leaves are blocks 1 to 3 and the root is 4, so these fields get 4,
  // 1 and 3. Without names they stay zero and the index is a header alone.
  if (!levels.empty()) {
    put32(db.ndx, 10, levels.back().front().block);
    put32(db.ndx, 14, levels.front().front().block);
    put32(db.ndx, 18, levels.front().back().block);
  }
  put32(db.ndx, 22, static_cast<uint32_t>(keys.size()));
  put32(db.ndx, 26, static_cast<uint32_t>(levels.size()));
  for (const auto& nodes : levels)
    for (std::size_t i = 0; i < nodes.size(); ++i)
      db.ndx += node_block(nodes[i], i > 0 ? nodes[i - 1].block : 0, i + 1 < nodes.size() ? nodes[i + 1].block : 0,
                           order);
  return db;
}

}  // namespace lockout_fixture
