// Lock-out database files (VPLOKOUT.DAT and VPLOKOUT.NDX) built in memory,
// byte for byte in the on-disk formats, for tests and fuzz seeds that need
// a well-formed database to start from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lockout_fixture {

constexpr std::size_t kNameSize = 31;  // the key field: a name, zero-padded
constexpr std::size_t kKeySize = kNameSize + 4;

struct Database {
  std::string dat;  // record file: 20-byte header, one record per name
  std::string ndx;  // B+-tree over (name, record position)
};

// Record k (from 1) holds names[k-1] (cut to 31 bytes); the index is the
// lock-out tool's bulk-built tree of the given order (at least 3).
Database build(const std::vector<std::string>& names, int order = 3, uint16_t recsize = 31);

}  // namespace lockout_fixture
