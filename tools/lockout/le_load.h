// Little-endian loads, by the tool's names for the format's helpers.
#pragma once

#include <cstdint>

#include "format/le_bytes.h"

namespace lockout {

inline std::uint16_t load_u16(const std::uint8_t* at) { return rb_get16(at); }
inline std::int16_t load_i16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(rb_get16(at));
}
inline std::uint32_t load_u32(const std::uint8_t* at) { return rb_get32(at); }

}  // namespace lockout
