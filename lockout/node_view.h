// One node of the name index where it lies in the index file's bytes, its
// fields found by the record base's format. Keys are read in place, so a
// key's address stays valid as long as the file's bytes.
#pragma once

#include <cstdint>

#include "builder.h"
#include "structure.h"

namespace lockout {

struct NodeView {
  const std::uint8_t* at;  // the whole node block
  int order;
  std::uint32_t left() const { return rb_get32(at + BTND_LEFT); }
  std::uint32_t right() const { return rb_get32(at + BTND_RIGHT); }
  std::int16_t nkeys() const { return bt_ndnkeys(at); }
  const std::uint8_t* key(int slot) const { return at + bt_ndkeyat(kIndexKeySize, slot); }
  std::uint32_t child(int slot) const { return rb_get32(at + bt_ndchildat(order, kIndexKeySize, slot)); }
};

// Block `blk` (from 1) of an index whose blocks are `block_size` bytes.
inline const std::uint8_t* index_block(const Bytes& index, std::size_t block_size, std::uint32_t blk) {
  return index.data() + BT_HDRSIZE + std::size_t{blk - 1} * block_size;
}

}  // namespace lockout
