// Little-endian stores, by the tool's names for the format's helpers.
#pragma once

#include <cstdint>

#include "format/le_bytes.h"

namespace lockout {

inline void put_u16(std::uint8_t* at, std::uint16_t value) { rb_put16(at, value); }
inline void put_u32(std::uint8_t* at, std::uint32_t value) { rb_put32(at, value); }

}  // namespace lockout
