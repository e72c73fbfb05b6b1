// Names as the lock-out database keeps them.
//
// vorplund looks a caller up by the first 31 bytes of the name it read from
// the callers log, padded with zero bytes, and compares all 31 bytes as
// unsigned values. So a name is stored byte for byte, letter case included,
// and a name that could never be matched is refused: one longer than 31
// bytes, an empty one, one holding a zero byte (the bytes after a zero
// would have to be zero for a caller's name to equal it), and one holding a
// line feed (vorplund reads the name from a line, and the tool lists and
// imports names one a line).
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

#include "builder.h"

namespace lockout {

using NameKey = std::array<std::uint8_t, kNameLength>;

// Key order of names: their 31 bytes as unsigned values, the first
// difference deciding (what memcmp gives). Sorting a large import list
// spends its time here, so the bytes are compared as four big-endian
// words, the last one overlapping the third.
inline std::uint64_t name_word(const NameKey& name, std::size_t at) {
  std::uint64_t word;
  std::memcpy(&word, name.data() + at, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

inline constexpr std::size_t kNameWords[] = {0, 8, 16, kNameLength - 8};

inline bool name_less(const NameKey& a, const NameKey& b) {
  for (const std::size_t at : kNameWords) {
    const std::uint64_t x = name_word(a, at), y = name_word(b, at);
    if (x != y) return x < y;
  }
  return false;
}

inline bool name_equal(const NameKey& a, const NameKey& b) {
  for (const std::size_t at : kNameWords)
    if (name_word(a, at) != name_word(b, at)) return false;
  return true;
}

// Why `name` cannot be listed, or "" when it can.
std::string name_fault(std::string_view name);

// The 31 key bytes of a valid name: its bytes, then zero bytes.
NameKey name_key(std::string_view name);

// The name a key holds: its bytes up to the first zero byte.
std::string key_name(const std::uint8_t* key);

// A name quoted for a message: printable ASCII as it is, other bytes as \xNN.
std::string quoted_name(std::string_view name);

// A key's 31 name bytes quoted up to the last one that is not zero, so that
// stray bytes after a zero byte show (as \x00 and the bytes they are).
std::string quoted_key(const std::uint8_t* key);

// A name as `list` shows it. Piped, byte for byte, so that the list can be
// imported again; on a terminal a name with a byte outside printable ASCII
// is shown quoted, so that a name added with an escape sequence cannot act
// on the sysop's terminal.
std::string listed_name(std::string_view name, bool on_terminal);

}  // namespace lockout
