/*
 * Checks names, converts them to and from fixed-length keys, and words them for messages and
 * listings.
 */
#include "names.h"

#include <algorithm>
#include <cstring>

namespace lockout {

std::string name_fault(std::string_view name) {
  if (name.empty()) return "an empty name cannot be listed";
  if (name.find('\0') != std::string_view::npos) return "a name cannot hold a zero byte";
  if (name.find('\n') != std::string_view::npos) return "a name cannot hold a line feed";
  if (name.size() > kNameLength)
    return "name is " + std::to_string(name.size()) + " bytes long; at most " +
           std::to_string(kNameLength) + " fit";
  return "";
}

NameKey name_key(std::string_view name) {
  NameKey key{};
  // Copies at most 31 bytes, so a longer name would be cut silently; name_fault has to refuse it
  // beforehand.
  std::memcpy(key.data(), name.data(), std::min(name.size(), key.size()));
  return key;
}

std::string key_name(const std::uint8_t* key) {
  const auto* end = std::find(key, key + kNameLength, std::uint8_t{0});
  return std::string(key, end);
}

std::string quoted_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // The quote and the backslash are escaped too, so a quoted name cannot be mistaken for one
    // that ends early or holds a real \x.
    if (byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\') {
      out += c;
    } else {
      out += "\\x";
      // High half first: 0xE9 gives E, then 9.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "\"";
}

std::string quoted_key(const std::uint8_t* key) {
  // Trims from the end, where key_name stops at the first zero: a key of A, 0, B is shown as
  // "A\x00B" here but is A there.
  std::size_t length = kNameLength;
  while (length > 0 && key[length - 1] == 0) --length;
  return quoted_name(std::string_view(reinterpret_cast<const char*>(key), length));
}

std::string listed_name(std::string_view name, bool on_terminal) {
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F;
  });
  return on_terminal && !plain ? quoted_name(name) : std::string(name);
}

}  // namespace lockout
