#pragma once
// Names of callers, users and locked-out people in the generated data.

#include <cstdint>
#include <string>
#include <string_view>

#include "rng.h"

namespace bench {

// The two callers whose runs are measured. Their surnames cannot come out of
// the random pools, so no other caller or user shares their names and the
// user-file scan really has to reach their records.
inline constexpr std::string_view kStartCallerName = "EDNA VANTERPOOL";
inline constexpr std::string_view kEndCallerName = "OSWALD PEMBERTHY";

// "FIRST LAST" from the pools; occasionally a one-word handle, as some
// boards let callers log in under.
std::string random_caller_name(Rng& rng);

// Number of distinct names that lockout_name() can produce.
std::uint64_t lockout_name_count();

// The index-th distinct name of the form "FIRST I LAST"; index below
// lockout_name_count(). Different indexes give different names.
std::string lockout_name(std::uint64_t index);

} // namespace bench
