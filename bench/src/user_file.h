#pragma once
// Generator of the BBS host's user file: records of 315 bytes, the
// length-prefixed name at offset 0, the security level at 114
// (little-endian 16-bit) and the credit balance at 116 (little-endian
// signed 32-bit, below 5000, so that a credit changes its low two bytes
// alone), other host data around them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

inline constexpr std::size_t kUserRecordSize = 315;

// Writes count records; the last records carry last_names in order (the
// measured callers' records thus come last), the others random names.
void write_user_file(const std::string& path, std::uint32_t count, const std::vector<std::string_view>& last_names,
                     std::uint64_t seed);

} // namespace bench
