// Little-endian loads for reading the database files' bytes.
#pragma once

#include <cstdint>

namespace lockout {

inline std::uint16_t load_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline std::int16_t load_i16(const std::uint8_t* at) {
  return static_cast<std::int16_t>(load_u16(at));
}

inline std::uint32_t load_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

}  // namespace lockout
