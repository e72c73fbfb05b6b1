#pragma once
// Generator of a lock-out list to import: one name a line (LF), every name
// distinct, in no particular order, as a list shared between boards is.

#include <cstdint>
#include <string>

namespace bench {

void write_lockout_list(const std::string& path, std::uint32_t count);

// The name on line index (from 0) of the list that write_lockout_list writes.
std::string lockout_list_name(std::uint32_t count, std::uint32_t index);

// A name that the list of count names does not hold.
std::string lockout_unlisted_name(std::uint32_t count);

} // namespace bench
