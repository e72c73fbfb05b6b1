// Block files: opening, the header and block reads and their checks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/rb_test_files.h"

namespace {

// Exercises the block file layer on small files whose bytes show which block they came from. The
// tests write an image, open it with bopen, read through the handle, compare both the result and
// errno, then close it. What they mainly turn on is endblk, the number of the first block not
// wholly in the file: the header counts as block 0, so data blocks 1 to endblk - 1 are readable
// and 0 means that not even the header is complete. With these sizes block n starts at byte 8 + (n
// - 1) * 4.
constexpr uint16_t kHdr = 8;
constexpr uint32_t kBlk = 4;

// A header of kHdr bytes "H0H1H2H3", then `blocks` blocks whose bytes are
// the block's letter ('a' for block 1, ...), then `tail` bytes of 'z'.
FileImage blocks_image(int blocks, size_t tail = 0) {
  FileImage image;
  image.text("H0H1H2H3");
  for (int n = 1; n <= blocks; ++n) image.fill(kBlk, 'a' + n - 1);
  return image.fill(tail, 'z');
}

std::string block_text(int n) { return std::string(kBlk, static_cast<char>('a' + n - 1)); }

class BlockFileTest : public RecordBaseTest {
 protected:
  // Reads block bn whole; "" on failure.
  static std::string block(BLKFILE* bp, uint32_t bn) {
    std::string out(bp->blksize, '\0');
    return bgetb(bp, bn, out.data()) == 0 ? out : "";
  }
  // Gives "" when the read fails, which cannot be mistaken for the eight header bytes the tests
  // write.
  static std::string header(BLKFILE* bp) {
    std::string out(bp->hdrsize, '\0');
    return bgeth(bp, out.data()) == 0 ? out : "";
  }
};

TEST_F(BlockFileTest, EndOfFileIsTheFirstIncompleteBlock) {
  struct Case {
    size_t length;
    uint32_t endblk;
  };
  // Lengths on either side of a boundary: 7 bytes leave the header incomplete, so endblk is 0; 8
  // bytes are just the header, so 1; 8 + 2 * 4 + 3 = 19 bytes hold blocks 1 and 2 and three bytes
  // of block 3, so 3.
  for (Case c : {Case{kHdr - 1, 0}, Case{kHdr, 1}, Case{kHdr + 2 * kBlk + 3, 3}, Case{0, 0}}) {
    write_file("f.dat", blocks_image(3).resize(c.length));
    BLKFILE* bp = bopen("f.dat", "r", kHdr, kBlk, 0);
    ASSERT_NE(bp, nullptr) << c.length;
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(bp->endblk, c.endblk) << c.length;
    for (uint32_t bn = 1; bn <= 3; ++bn) {
      char buf[kBlk];
      int rc = bgetb(bp, bn, buf);
      if (bn < c.endblk) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(std::string(buf, kBlk), block_text(static_cast<int>(bn)));
      } else {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(errno, B_EEOF) << "length " << c.length << " block " << bn;
      }
    }
    char hbuf[kHdr];
    // A header cut short is refused as a whole: the 7-byte file yields end of file, not its seven
    // bytes.
    if (c.endblk == 0) {
      EXPECT_EQ(error_of(bgeth(bp, hbuf)), B_EEOF);
    } else {
      EXPECT_EQ(bgeth(bp, hbuf), 0);
      EXPECT_EQ(std::string(hbuf, kHdr), "H0H1H2H3");
    }
    EXPECT_EQ(bclose(bp), 0);
    EXPECT_EQ(errno, 0);
  }
}

TEST_F(BlockFileTest, PartialReadsAndTheirBounds) {
  write_file("f.dat", blocks_image(2));
  BLKFILE* bp = bopen("f.dat", "r", kHdr, kBlk, 0);
  ASSERT_NE(bp, nullptr);
  char buf[16] = {};
  EXPECT_EQ(bgetbf(bp, 2, 1, buf, kBlk - 1), 0);  // offset + size = blksize
  EXPECT_EQ(std::string(buf, kBlk - 1), "bbb");
  EXPECT_EQ(bgethf(bp, 2, buf, kHdr - 2), 0);  // offset + size = hdrsize
  EXPECT_EQ(std::string(buf, kHdr - 2), "H1H2H3");

  struct Case {
    const char* what;
    int error;  // errno of the failed call, or 0 when it succeeded
    int expected;
  };
  // The calls run in order while this table is built; the loop below only compares. An overrun is
  // B_EBOUND in a block but EINVAL in the header. The 0xffff-byte request must be refused before
  // any copying, since buf has 16 bytes. Block 9 with 5 bytes breaks two rules at once, which pins
  // the order of the checks.
  const Case cases[] = {
      {"block one byte past", error_of(bgetbf(bp, 1, 1, buf, kBlk)), B_EBOUND},
      {"block at huge offset", error_of(bgetbf(bp, 1, 0xffff, buf, 0xffff)), B_EBOUND},
      {"header one byte past", error_of(bgethf(bp, 1, buf, kHdr)), EINVAL},
      {"block 0", error_of(bgetb(bp, 0, buf)), EINVAL},
      {"block 0 partial", error_of(bgetbf(bp, 0, 0, buf, 1)), EINVAL},
      {"null buffer", error_of(bgetbf(bp, 1, 0, nullptr, 1)), EINVAL},
      {"null header buffer", error_of(bgeth(bp, nullptr)), EINVAL},
      {"size 0", error_of(bgetbf(bp, 1, 0, buf, 0)), EINVAL},
      {"header size 0", error_of(bgethf(bp, 0, buf, 0)), EINVAL},
      {"bound checked before end of file", error_of(bgetbf(bp, 9, 0, buf, kBlk + 1)), B_EBOUND},
      {"block at end of file", error_of(bgetb(bp, 3, buf)), B_EEOF},
      {"block far past end of file", error_of(bgetb(bp, UINT32_MAX, buf)), B_EEOF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(BlockFileTest, HandlesMustBeOpenEntriesOfTheTable) {
  write_file("f.dat", blocks_image(1));
  BLKFILE* bp = bopen("f.dat", "r+", kHdr, kBlk, 2);
  ASSERT_NE(bp, nullptr);
  BLKFILE outside{};
  // An address within the table but 4 bytes into an entry, so a plain range test on the pointer
  // would wrongly accept it.
  BLKFILE* inside = reinterpret_cast<BLKFILE*>(reinterpret_cast<char*>(bp) + 4);
  BLKFILE* past_end = biob + BOPEN_MAX;
  // Whichever of the first two entries bp does not occupy.
  BLKFILE* free_entry = bp == &biob[0] ? &biob[1] : &biob[0];
  char buf[kHdr];
  for (BLKFILE* bad : {&outside, inside, past_end, static_cast<BLKFILE*>(nullptr), free_entry}) {
    // A free entry is a genuine place in the table, so it passes the pointer test and fails only
    // for not being open; the other four are not entries at all.
    const int expected = bad == free_entry ? B_ENOTOPEN : EINVAL;
    const int errors[] = {error_of(bclose(bad)),          error_of(bgethf(bad, 0, buf, 1)),
                          error_of(bgeth(bad, buf)),      error_of(bgetbf(bad, 1, 0, buf, 1)),
                          error_of(bgetb(bad, 1, buf)),   error_of(bsync(bad)),
                          error_of(bflush(bad)),          error_of(bsetvbuf(bad, nullptr, kBlk, 1)),
                          error_of(lockb(bad, LK_READ)),  error_of(lockb(bad, LK_UNLOCK))};
    for (int error : errors) EXPECT_EQ(error, expected) << "handle " << static_cast<void*>(bad);
  }
  // The refused calls, bsetvbuf and lockb among them, must leave no trace, because a free entry is
  // all zero by rule.
  EXPECT_TRUE(is_all_zero(free_entry, sizeof *free_entry));
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(BlockFileTest, OpenModes) {
  write_file("f.dat", blocks_image(2));
  struct Case {
    const char* name;
    const char* type;
    int error;  // 0: opens
    int flags;
  };
  const Case cases[] = {
      {"f.dat", "r", 0, BF_READ},
      {"F.DAT", "r+", 0, BF_READ | BF_WRITE},  // names are found whatever their case
      {"missing.dat", "r", ENOENT, 0},
      {"missing.dat", "r+", ENOENT, 0},
      {"f.dat", "c", EEXIST, 0},
      {"f.dat", "rb", EINVAL, 0},
      {"f.dat", "w", EINVAL, 0},
      {"f.dat", "", EINVAL, 0},
      {nullptr, "r", EINVAL, 0},
      {"f.dat", nullptr, EINVAL, 0},
  };
  for (const Case& c : cases) {
    // A value no case expects, so the successful rows prove that bopen sets errno to 0 itself.
    errno = 12345;
    BLKFILE* bp = bopen(c.name, c.type, kHdr, kBlk, 1);
    EXPECT_EQ(errno, c.error) << (c.name ? c.name : "null") << " " << (c.type ? c.type : "null");
    if (c.error != 0) {
      EXPECT_EQ(bp, nullptr);
      continue;
    }
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->flags, c.flags);
    EXPECT_EQ(header(bp), "H0H1H2H3");
    EXPECT_EQ(bclose(bp), 0);
  }
  // A block size of 0 is refused even though the file exists and the mode is good.
  EXPECT_EQ(bopen("f.dat", "r", kHdr, 0, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);

  BLKFILE* created = bopen("new.dat", "c", kHdr, kBlk, 0);
  ASSERT_NE(created, nullptr);
  // A file just created has no header yet, so its end is 0 rather than 1.
  EXPECT_EQ(created->endblk, 0u);
  EXPECT_EQ(bclose(created), 0);
  struct stat st;
  ASSERT_EQ(stat("new.dat", &st), 0);
  EXPECT_EQ(st.st_mode & (S_IRUSR | S_IWUSR), unsigned{S_IRUSR | S_IWUSR});

  // This comes last because "w+" empties the existing f.dat, which the cases above need intact.
  BLKFILE* emptied = bopen("f.dat", "w+", kHdr, kBlk, 0);
  ASSERT_NE(emptied, nullptr);
  EXPECT_EQ(emptied->endblk, 0u);
  EXPECT_EQ(bclose(emptied), 0);
  EXPECT_EQ(read_file("f.dat"), "");
}

TEST_F(BlockFileTest, TwentyOpenFilesFillTheTable) {
  write_file("f.dat", blocks_image(1));
  // Opening one file again and again is enough, as each open takes its own entry of biob.
  expect_table_fills(biob, [] { return bopen("f.dat", "r", kHdr, kBlk, 0); }, bclose, B_ENOSLOT, 7);
}

TEST_F(BlockFileTest, FailedOpenReleasesEverything) {
  write_file("f.dat", blocks_image(1));
  int probe = ::open("/dev/null", O_RDONLY);  // the lowest free descriptor
  ::close(probe);
  for (long nth = 1; nth <= 2; ++nth) {  // buffer list, then storage
    rb_hook_fail_alloc(nth);
    EXPECT_EQ(bopen("f.dat", "r", kHdr, kBlk, 5), nullptr);
    EXPECT_EQ(errno, ENOMEM) << nth;
  }
  // Open returns the lowest free descriptor, so a file left open by either failed bopen would hold
  // the probe's number and push this one higher.
  int after = ::open("/dev/null", O_RDONLY);
  EXPECT_EQ(after, probe) << "a descriptor stayed open";
  ::close(after);
  // The table stays all zero; the fixture checks it.
}

TEST_F(BlockFileTest, OffsetsPastFourGigabytes) {
  // A sparse file with a block beyond 2^32 bytes: block 70000 of 65536
  // bytes starts at 16 + 69999 * 65536, above 4 GiB.
  constexpr uint32_t blksize = 65536;
  constexpr uint32_t bn = 70000;
  // The off_t operand makes the product 64 bits wide: 69999 * 65536 = 4587454464, which in 32 bits
  // would wrap to 292487168 and put the block in the wrong place.
  const off_t start = 16 + off_t{bn - 1} * blksize;
  int fd = ::open("big.dat", O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  // Extending the file to the end of block 70000 makes that block complete, hence the endblk of
  // 70001 expected below.
  if (ftruncate(fd, start + blksize) != 0) {
    ::close(fd);
    GTEST_SKIP() << "no room for a sparse file";
  }
  ASSERT_EQ(pwrite(fd, "far", 3, start + 5), 3);
  ASSERT_EQ(pwrite(fd, "x", 1, 16 + off_t{UINT32_MAX - 2}), 1);  // one-byte block 2^32 - 2
  ::close(fd);

  BLKFILE* bp = bopen("big.dat", "r", 16, blksize, 0);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(bp->endblk, bn + 1);
  char buf[3];
  EXPECT_EQ(bgetbf(bp, bn, 5, buf, 3), 0);
  EXPECT_EQ(std::string(buf, 3), "far");
  // Counted in one-byte blocks the file holds more than 2^32 blocks; the
  // end of file stops at the largest block number instead of wrapping.
  EXPECT_EQ(bsetvbuf(bp, nullptr, 1, 0), 0);
  // Uncapped, the count would be 4587520000 one-byte blocks plus 1, more than 32 bits hold.
  EXPECT_EQ(bp->endblk, UINT32_MAX);
  EXPECT_EQ(bgetb(bp, UINT32_MAX - 1, buf), 0);
  EXPECT_EQ(buf[0], 'x');
  // The file does have a byte at this position, but the number equals the capped endblk, so the
  // block cannot be reached.
  EXPECT_EQ(error_of(bgetb(bp, UINT32_MAX, buf)), B_EEOF);
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(BlockFileTest, FileThatShrinksAfterTheEndWasTaken) {
  write_file("f.dat", blocks_image(3));
  BLKFILE* bp = bopen("f.dat", "r", kHdr, kBlk, 0);
  ASSERT_NE(bp, nullptr);
  // Leaves 8 + 4 + 2 = 14 bytes: the header, block 1 and half of block 2. The handle keeps the
  // endblk of 4 taken at opening, so blocks 2 and 3 pass that check and the failure must come from
  // the read itself.
  ASSERT_EQ(truncate("f.dat", kHdr + kBlk + 2), 0);
  char buf[kBlk];
  EXPECT_EQ(bgetb(bp, 1, buf), 0);
  EXPECT_EQ(error_of(bgetb(bp, 2, buf)), B_EEOF);  // still below endblk, but cut short
  EXPECT_EQ(error_of(bgetb(bp, 3, buf)), B_EEOF);  // nothing left at all
  EXPECT_EQ(bclose(bp), 0);
}

TEST_F(BlockFileTest, SystemErrorsPassThrough) {
  write_file("f.dat", blocks_image(2));
  BLKFILE* bp = bopen("f.dat", "r", kHdr, kBlk, 0);
  ASSERT_NE(bp, nullptr);
  char buf[kBlk];
  dosfile::inject_fault(false, 1, EIO);
  EXPECT_EQ(bgetb(bp, 1, buf), -1);
  EXPECT_EQ(errno, EIO);
  dosfile::inject_fault(false, 1, 0, 2);  // a read that comes back short
  // A read that returns too few bytes without a system error is reported as end of file.
  EXPECT_EQ(error_of(bgetb(bp, 1, buf)), B_EEOF);
  // The same read now succeeds, so neither failure sticks to the handle.
  EXPECT_EQ(bgetb(bp, 1, buf), 0);
  EXPECT_EQ(bp->endblk, 3u);  // failed reads leave the handle alone
  EXPECT_EQ(bclose(bp), 0);
}

}  // namespace
