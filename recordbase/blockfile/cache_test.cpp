// The buffer cache and the lock operation, judged by the reads that reach
// the file and by the data returned when the file changes underneath.
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/rb_test_files.h"

namespace {

constexpr uint16_t kHdr = 6;
constexpr uint32_t kBlk = 3;

// Header "HEADER", then blocks "111", "222", ... "999".
FileImage numbered(int blocks) {
  FileImage image;
  image.text("HEADER");
  for (int n = 1; n <= blocks; ++n) image.fill(kBlk, '0' + n);
  return image;
}

class CacheTest : public RecordBaseTest {
 protected:
  BLKFILE* open(const char* type, uint16_t bufcnt, int blocks = 9) {
    write_file("f.dat", numbered(blocks));
    BLKFILE* bp = bopen("f.dat", type, kHdr, kBlk, bufcnt);
    rb_hook_reset();
    return bp;
  }
  // Reads the blocks in order; returns the file reads they caused.
  static unsigned long reads_for(BLKFILE* bp, const std::vector<uint32_t>& blocks) {
    unsigned long before = rb_hook_file_reads();
    for (uint32_t bn : blocks) {
      char buf[kBlk];
      EXPECT_EQ(bgetb(bp, bn, buf), 0) << bn;
      EXPECT_EQ(std::string(buf, kBlk), std::string(kBlk, static_cast<char>('0' + bn))) << bn;
    }
    return rb_hook_file_reads() - before;
  }
  static std::string block(BLKFILE* bp, uint32_t bn) {
    char buf[kBlk];
    return bgetb(bp, bn, buf) == 0 ? std::string(buf, kBlk) : "";
  }
  static std::string header(BLKFILE* bp) {
    char buf[kHdr];
    return bgeth(bp, buf) == 0 ? std::string(buf, kHdr) : "";
  }
  // Makes block n of f.dat read "XXX" from now on.
  static void overwrite_block(uint32_t bn) {
    patch_file("f.dat", kHdr + (bn - 1) * kBlk, FileImage().text("XXX"));
  }
};

TEST_F(CacheTest, LeastRecentlyUsedBufferIsReplaced) {
  struct Case {
    const char* what;
    uint16_t bufcnt;
    std::vector<uint32_t> warm;  // read first
    std::vector<uint32_t> then;  // then these, counting file reads
    unsigned long reads;
  };
  const Case cases[] = {
      {"same block twice", 5, {3}, {3, 3}, 0},
      {"1-6 evicts block 1", 5, {1, 2, 3, 4, 5, 6}, {2, 3, 4, 5, 6}, 0},
      {"1-6 evicts block 1", 5, {1, 2, 3, 4, 5, 6}, {1}, 1},
      {"a hit renews block 1, so 6 evicts 2", 5, {1, 2, 3, 4, 5, 1, 6}, {1, 3, 4, 5, 6}, 0},
      {"a hit renews block 1, so 6 evicts 2", 5, {1, 2, 3, 4, 5, 1, 6}, {2}, 1},
      {"one buffer reloads for each other block", 1, {1}, {2, 1, 1, 2}, 3},
      {"unbuffered reads every time", 0, {1}, {1, 1}, 2},
  };
  for (const Case& c : cases) {
    BLKFILE* bp = open("r", c.bufcnt);
    ASSERT_NE(bp, nullptr);
    reads_for(bp, c.warm);
    EXPECT_EQ(reads_for(bp, c.then), c.reads) << c.what;
    EXPECT_EQ(bclose(bp), 0);
  }
}

TEST_F(CacheTest, HeaderHasItsOwnBuffer) {
  BLKFILE* bp = open("r", 2);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(header(bp), "HEADER");
  reads_for(bp, {1, 2, 3, 4});  // block replacement never takes the header buffer
  unsigned long before = rb_hook_file_reads();
  char part[2];
  EXPECT_EQ(bgethf(bp, 4, part, 2), 0);
  EXPECT_EQ(std::string(part, 2), "ER");
  EXPECT_EQ(rb_hook_file_reads(), before);

  // New buffers start empty: the header is read from the file again.
  EXPECT_EQ(bsetvbuf(bp, nullptr, kBlk, 3), 0);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(header(bp), "HEADER");
  EXPECT_EQ(rb_hook_file_reads(), before + 1);
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(CacheTest, FlushForgetsBuffersOnlyOfWritableFiles) {
  for (const char* type : {"r+", "r"}) {
    BLKFILE* bp = open(type, 5);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(header(bp), "HEADER");
    EXPECT_EQ(block(bp, 2), "222");
    overwrite_block(2);
    patch_file("f.dat", 0, FileImage().text("header"));
    EXPECT_EQ(bflush(bp), 0);
    EXPECT_EQ(errno, 0);
    bool writable = std::string(type) == "r+";
    EXPECT_EQ(block(bp, 2), writable ? "XXX" : "222") << type;
    EXPECT_EQ(header(bp), writable ? "header" : "HEADER") << type;
    EXPECT_EQ(bclose(bp), 0);
  }
}

TEST_F(CacheTest, FailedSetvbufKeepsOrDropsBuffersSafely) {
  BLKFILE* bp = open("r", 5);
  ASSERT_NE(bp, nullptr);
  reads_for(bp, {1});
  EXPECT_EQ(bsetvbuf(bp, nullptr, 0, 5), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(reads_for(bp, {1}), 0u) << "the old buffers stay in place";

  // Out of memory for the new buffers leaves the handle unbuffered but
  // usable, and closing it frees nothing twice.
  for (long nth = 1; nth <= 2; ++nth) {
    rb_hook_fail_alloc(nth);
    EXPECT_EQ(bsetvbuf(bp, nullptr, kBlk, 5), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(bp->buflist, nullptr);
    EXPECT_EQ(bp->bufmem, nullptr);
    EXPECT_EQ(block(bp, 4), "444");
  }
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(CacheTest, CallerSuppliedStorageIsUsedAndNotFreed) {
  BLKFILE* bp = open("r", 0);
  ASSERT_NE(bp, nullptr);
  std::vector<unsigned char> storage(kHdr + 2 * kBlk, 0xee);
  EXPECT_EQ(bsetvbuf(bp, storage.data(), kBlk, 2), 0);
  EXPECT_EQ(bp->flags & BF_USERBUF, BF_USERBUF);
  EXPECT_EQ(block(bp, 7), "777");
  EXPECT_EQ(header(bp), "HEADER");
  EXPECT_EQ(std::string(storage.begin(), storage.end()), std::string("HEADER777") + '\0' + '\0' + '\0');
  EXPECT_EQ(bsetvbuf(bp, nullptr, kBlk, 1), 0);  // must not free the caller's storage
  EXPECT_EQ(bp->flags & BF_USERBUF, 0);
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(CacheTest, FailedLoadLeavesTheBufferFree) {
  BLKFILE* bp = open("r", 1);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(block(bp, 1), "111");
  dosfile::inject_fault(false, 1, EIO);
  EXPECT_EQ(block(bp, 2), "");
  EXPECT_EQ(errno, EIO);
  // The buffer that held block 1 was given up for block 2; neither may now
  // be served from it.
  EXPECT_EQ(reads_for(bp, {2}), 1u);
  EXPECT_EQ(reads_for(bp, {1}), 1u);
  EXPECT_EQ(bclose(bp), 0);
}

// Nothing in this system marks a buffer modified, so the write-back paths
// are reached by marking one by hand, as a writer of the file would.
class WriteBackTest : public CacheTest {
 protected:
  // Loads block bn, changes its buffer to "www" and marks it modified.
  static void modify(BLKFILE* bp, uint32_t bn) {
    ASSERT_EQ(block(bp, bn), std::string(kBlk, static_cast<char>('0' + bn)));
    uint16_t i = bp->mru;
    std::memcpy(b_bufaddr(bp, i), "www", kBlk);
    bp->buflist[i].flags |= BUF_DIRTY;
  }
  static std::string file_block(uint32_t bn) { return read_file("f.dat").substr(kHdr + (bn - 1) * kBlk, kBlk); }
};

TEST_F(WriteBackTest, ModifiedBuffersReachTheFile) {
  BLKFILE* bp = open("r+", 2);
  ASSERT_NE(bp, nullptr);
  reads_for(bp, {1});
  dosfile::inject_fault(true, 1, EIO);  // any write would now fail
  EXPECT_EQ(bsync(bp), 0) << "nothing modified, nothing written";
  dosfile::clear_faults();

  modify(bp, 1);
  EXPECT_EQ(bsync(bp), 0);
  EXPECT_EQ(file_block(1), "www");
  EXPECT_EQ(bp->buflist[bp->mru].flags, BUF_VALID);

  modify(bp, 2);
  reads_for(bp, {3});  // block 1's buffer is replaced: nothing to write
  reads_for(bp, {4});  // block 2's buffer is replaced: written back first
  EXPECT_EQ(file_block(2), "www");

  modify(bp, 4);
  ASSERT_EQ(header(bp), "HEADER");
  std::memcpy(b_bufaddr(bp, 0), "HDR---", kHdr);
  bp->buflist[0].flags |= BUF_DIRTY;
  EXPECT_EQ(bclose(bp), 0);
  EXPECT_EQ(read_file("f.dat").substr(0, kHdr), "HDR---");
  EXPECT_EQ(file_block(4), "www");
}

TEST_F(WriteBackTest, FailedWriteBackKeepsTheBufferModified) {
  BLKFILE* bp = open("r+", 2);
  ASSERT_NE(bp, nullptr);
  modify(bp, 1);
  uint16_t i = bp->mru;
  for (int error : {EIO, ENOSPC}) {
    dosfile::inject_fault(true, 1, error);
    EXPECT_EQ(lockb(bp, LK_UNLOCK), -1);
    EXPECT_EQ(errno, error);
    EXPECT_EQ(bp->buflist[i].flags, BUF_VALID | BUF_DIRTY);
  }
  unsigned long before = rb_hook_file_reads();
  EXPECT_EQ(block(bp, 1), "www") << "a failed unlock does not reset the cache";
  EXPECT_EQ(rb_hook_file_reads(), before);
  EXPECT_EQ(bclose(bp), 0);  // the retried write succeeds
  EXPECT_EQ(file_block(1), "www");
}

TEST_F(WriteBackTest, InconsistentBufferListIsReported) {
  BLKFILE* bp = open("r+", 3);
  ASSERT_NE(bp, nullptr);
  reads_for(bp, {1, 2});
  bp->buflist[1].newer = 7;  // beyond bufcnt
  EXPECT_EQ(block(bp, 1), "");
  EXPECT_EQ(errno, B_EINTERNAL);
  b_initlist(bp);

  bp->buflist[2].flags = BUF_DIRTY;  // modified without data
  EXPECT_EQ(bsync(bp), -1);
  EXPECT_EQ(errno, B_EINTERNAL);
  EXPECT_EQ(bclose(bp), -1);
  EXPECT_EQ(errno, B_EINTERNAL);
  bp->buflist[2].flags = 0;
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(CacheTest, LockRefreshesTheEndOfFile) {
  BLKFILE* bp = open("r", 5, 2);
  ASSERT_NE(bp, nullptr);
  append_file("f.dat", FileImage().fill(kBlk, '3').fill(kBlk - 1, '4'));  // another program appends
  EXPECT_EQ(block(bp, 3), "");
  EXPECT_EQ(errno, B_EEOF);
  for (int ltype : {LK_READ, LK_READ, LK_READ_ALT}) {
    EXPECT_EQ(lockb(bp, ltype), 0);
    EXPECT_EQ(errno, 0);
  }
  EXPECT_EQ(bp->endblk, 4u);
  EXPECT_EQ(block(bp, 3), "333");
  EXPECT_EQ(block(bp, 4), "") << "a partial block is never readable";
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(CacheTest, LockTypesAndAccess) {
  for (const LockCase& c : kLockCases) {
    BLKFILE* bp = open(c.type, 2);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(error_of(lockb(bp, c.ltype)), c.error(B_ENOTOPEN)) << c.type << " " << c.ltype;
    EXPECT_EQ(bclose(bp), 0);
  }
}

TEST_F(CacheTest, UnlockResetsTheCacheOnlyOfWritableFiles) {
  for (const char* type : {"r+", "r"}) {
    BLKFILE* bp = open(type, 5);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(lockb(bp, LK_READ), 0);
    EXPECT_EQ(header(bp), "HEADER");
    EXPECT_EQ(block(bp, 5), "555");
    overwrite_block(5);
    EXPECT_EQ(lockb(bp, LK_UNLOCK), 0);
    EXPECT_EQ(lockb(bp, LK_READ), 0);
    bool writable = std::string(type) == "r+";
    unsigned long before = rb_hook_file_reads();
    EXPECT_EQ(block(bp, 5), writable ? "XXX" : "555") << type;
    EXPECT_EQ(header(bp), "HEADER");
    EXPECT_EQ(rb_hook_file_reads() - before, writable ? 2u : 0u) << type;
    EXPECT_EQ(bclose(bp), 0);
  }
}

}  // namespace
