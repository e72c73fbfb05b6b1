// Names as the lock-out database keeps them.
//
// vorplund looks a caller up by the first 31 bytes of the name it read from
// the callers log, padded with zero bytes, and compares all 31 bytes as
// unsigned values. So a name is stored byte for byte, letter case included,
// and a name that could never be matched is refused: one longer than 31
// bytes, an empty one, and one holding a zero byte (the bytes after a zero
// would have to be zero for a caller's name to equal it).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder.h"

namespace lockout {

using NameKey = std::array<std::uint8_t, kNameLength>;

// Why `name` cannot be listed, or "" when it can.
std::string name_fault(std::string_view name);

// The 31 key bytes of a valid name: its bytes, then zero bytes.
NameKey name_key(std::string_view name);

// The name a key holds: its bytes up to the first zero byte.
std::string key_name(const std::uint8_t* key);

// A name quoted for a message: printable ASCII as it is, other bytes as \xNN.
std::string quoted_name(std::string_view name);

}  // namespace lockout
