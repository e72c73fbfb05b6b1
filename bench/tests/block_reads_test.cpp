// What the benchmark reads from strace traces: the blocks a lookup reads,
// the writes to the user file.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "block_reads.h"
#include "files.h"
#include "scratch_dir.h"
#include "trace.h"

namespace {

TEST(BlockReads, CountsBlocksOfTheDatabaseFilesOnly)
{
    // Record blocks of 39 bytes and index blocks of 92; the reads in the trace below are sized to
    // match these.
    bench::LockoutGeometry g{39, 92, 2};
    std::istringstream trace(
        "4711  read(3</lib/x86_64-linux-gnu/libc.so.6>, \"\"..., 832) = 832\n"
        "4711  read(3</bbs/VPLOKOUT.DAT>, \"\"..., 20) = 20\n"
        "4711  read(4</bbs/VPLOKOUT.NDX>, \"\"..., 30) = 30\n"
        "4711  pread64(4</bbs/VPLOKOUT.NDX>, \"\"..., 92, 214) = 92\n"
        "4711  read(4</bbs/VPLOKOUT.NDX>, \"\"..., 92) = 92\n"
        "4711  read(3</bbs/VPLOKOUT.DAT>, \"\"..., 39) = 39\n"
        // A read of many blocks at once counts every block it returned.
        "4711  read(4</bbs/VPLOKOUT.NDX>, \"\"..., 4096) = 276\n"
        "4711  read(5</bbs/VPLOKOUT.NDX>, \"\"..., 92) = -1 EBADF (Bad file descriptor)\n"
        "4711  +++ exited with 0 +++\n");
    bench::BlockReads r = bench::count_block_reads(trace, g);
    // The 20-byte read of the .DAT file and the 30-byte read of the .NDX file. The libc read is
    // left out because of its path.
    EXPECT_EQ(r.header_reads, 2u);
    // Two reads of 92 bytes, plus 276 / 92 = 3 blocks from the read that asked for 4096. What
    // counts is the returned size, and the read that failed with -1 adds nothing.
    EXPECT_EQ(r.index_blocks, 2u + 3u);
    EXPECT_EQ(r.record_blocks, 1u);
}

TEST(BlockReads, GeometryFromTheHeaders)
{
    const vpltest::TempDir scratch;
    const std::string& dir = scratch.path();
    // The little-endian 31 at offset 4 must lead to the 39-byte record block expected below, 8
    // bytes more.
    unsigned char rec[20] = {0, 0, 0, 0, 31, 0};
    // order 3, keysize 35, height 2: the small tree of the index format.
    unsigned char ndx[30] = {0, 0, 0, 0, 3, 0, 35, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0};
    vpltest::write_file(dir + "/VPLOKOUT.DAT", std::string(reinterpret_cast<char*>(rec), sizeof rec));
    vpltest::write_file(dir + "/VPLOKOUT.NDX", std::string(reinterpret_cast<char*>(ndx), sizeof ndx));
    bench::LockoutGeometry g = bench::read_lockout_geometry(dir);
    EXPECT_EQ(g.record_block, 39u);
    EXPECT_EQ(g.index_block, 92u);
    EXPECT_EQ(g.height, 2u);
    // The .DAT file stays in place, so this shows that one header alone is not enough.
    std::filesystem::remove(dir + "/VPLOKOUT.NDX");
    EXPECT_THROW(bench::read_lockout_geometry(dir), std::runtime_error);
}

TEST(Trace, WritesToOneFileOnly)
{
    // Each line that must be skipped fails a different filter: another path, a longer file name
    // with the same ending, and a negative result.
    std::istringstream trace(
        "12 write(1</dev/pts/3>, \"\"..., 40) = 40\n"
        "12 pwrite64(3</bbs/sfusers.dat>, \"\"..., 315, 3149685) = 315\n"
        "12 write(4</bbs/old-sfusers.dat>, \"\"..., 315) = 315\n"
        "12 write(3</bbs/sfusers.dat>, \"\"..., 2) = -1 ENOSPC (No space left on device)\n"
        "12 write(3</bbs/sfusers.dat>, \"\"..., 2) = 2\n");
    // Sizes keep the order of the trace, and 315 is the byte count, not the offset 3149685 that
    // follows it.
    EXPECT_EQ(bench::write_sizes(trace, "sfusers.dat"), (std::vector<long long>{315, 2}));
}

} // namespace
