// Counting the blocks a lookup reads from an strace trace.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "block_reads.h"

namespace {

TEST(BlockReads, CountsBlocksOfTheDatabaseFilesOnly)
{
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
    EXPECT_EQ(r.header_reads, 2u);
    EXPECT_EQ(r.index_blocks, 2u + 3u);
    EXPECT_EQ(r.record_blocks, 1u);
}

TEST(BlockReads, GeometryFromTheHeaders)
{
    char tmpl[] = "/tmp/vpl-bench-test-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    unsigned char rec[20] = {0, 0, 0, 0, 31, 0};
    // order 3, keysize 35, height 2: the small tree of the index format.
    unsigned char ndx[30] = {0, 0, 0, 0, 3, 0, 35, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0};
    std::ofstream(dir + "/VPLOKOUT.DAT", std::ios::binary).write(reinterpret_cast<char*>(rec), sizeof rec);
    std::ofstream(dir + "/VPLOKOUT.NDX", std::ios::binary).write(reinterpret_cast<char*>(ndx), sizeof ndx);
    bench::LockoutGeometry g = bench::read_lockout_geometry(dir);
    EXPECT_EQ(g.record_block, 39u);
    EXPECT_EQ(g.index_block, 92u);
    EXPECT_EQ(g.height, 2u);
    std::filesystem::remove(dir + "/VPLOKOUT.NDX");
    EXPECT_THROW(bench::read_lockout_geometry(dir), std::runtime_error);
    std::filesystem::remove_all(dir);
}

} // namespace
