#pragma once
// Counts the blocks that a lock-out lookup reads from the database files,
// from the trace that `strace -y -s 0 -e trace=read,pread64` writes.

#include <cstdint>
#include <istream>
#include <string>

namespace bench {

// What the header of each file says about its block size, and the tree's
// height.
struct LockoutGeometry {
    std::uint32_t record_block = 0; // record size + 8
    std::uint32_t index_block = 0;  // (order − 1) × keysize + 4 × order + 10
    std::uint32_t height = 0;
};

// Reads the geometry from VPLOKOUT.DAT and VPLOKOUT.NDX in dir; throws when
// a header is missing or short.
LockoutGeometry read_lockout_geometry(const std::string& dir);

struct BlockReads {
    std::uint32_t index_blocks = 0;
    std::uint32_t record_blocks = 0;
    std::uint32_t header_reads = 0;
    std::uint32_t total() const { return index_blocks + record_blocks; }
};

// Header reads (20 bytes of the record file, 30 of the index) are counted
// apart; any other read counts the blocks its returned bytes cover, so a
// read of many blocks at once is not taken for one.
BlockReads count_block_reads(std::istream& trace, const LockoutGeometry& geometry);

} // namespace bench
