// One node of the name index as it lies in the index file's bytes (the
// layout is described in builder.h).
#pragma once

#include <cstdint>

#include "builder.h"
#include "le_load.h"
#include "structure.h"

namespace lockout {

struct NodeView {
  const std::uint8_t* at;
  int order;
  std::uint32_t left() const { return load_u32(at); }
  std::uint32_t right() const { return load_u32(at + 4); }
  std::int16_t nkeys() const { return load_i16(at + 8); }
  const std::uint8_t* key(int slot) const { return at + 10 + std::size_t(slot - 1) * kIndexKeySize; }
  std::uint32_t child(int slot) const {
    return load_u32(at + 10 + std::size_t(order - 1) * kIndexKeySize + 4 * std::size_t(slot));
  }
};

// Block `blk` (from 1) of an index whose blocks are `block_size` bytes.
inline const std::uint8_t* index_block(const Bytes& index, std::size_t block_size, std::uint32_t blk) {
  return index.data() + kIndexHeaderSize + std::size_t{blk - 1} * block_size;
}

}  // namespace lockout
