// Record files: opening, locking with the header re-read, the cursor and the
// record image, and files that are short, marked or changing underneath.
#include <unistd.h>

#include <string>
#include <vector>

#include "recordfile/recordfile_internal.h"
#include "testing/rb_test_files.h"

namespace {

// A record file: the 20-byte header, then one block per record holding the
// links (100 + n, 200 + n) and the record's text padded with zeros.
FileImage record_file(unsigned recsize, const std::vector<std::string>& records, unsigned hdrflags = 0) {
  FileImage image;
  // The fields fill 4 + 2 + 2 + 12 = 20 bytes, which puts the record size at offset 4 and the
  // flags at offset 6, where the tests below patch them. The 0xa5 filler lets a test see that the
  // spare bytes are decoded from the file.
  image.u32(0).u16(recsize).u16(hdrflags).fill(12, 0xa5);
  for (size_t i = 0; i < records.size(); ++i) {
    // Record numbers start at 1, because position 0 stands for no current record.
    uint32_t n = static_cast<uint32_t>(i + 1);
    // A text must not be longer than recsize: the subtraction is unsigned and would wrap.
    image.u32(100 + n).u32(200 + n).text(records[i]).fill(recsize - records[i].size(), 0);
  }
  return image;
}

class RecordFileTest : public RecordBaseTest {
 protected:
  void TearDown() override {
    // lsclose also closes the block file under a handle, so leftover handles are released before
    // the base class tears down.
    release_left_behind(lsb, "record-file", ls_isopen, lsclose);
    RecordBaseTest::TearDown();
  }

  // Opens a file of three 31-byte records, as the lock-out database has.
  lseq_t* open_names(const char* type) {
    // The file is written anew on each call, so patches from an earlier use are gone. Records
    // start at offsets 20, 59 and 98, and the file is 137 bytes long.
    write_file("names.dat", record_file(31, {"ALICE", "BOB", "CAROL"}));
    return lsopen("names.dat", type);
  }
  static std::string data(const lseq_t* lp) {
    // The explicit length keeps the zero padding in the string, so comparisons cover the whole
    // data buffer and not just the text.
    return std::string(static_cast<const char*>(lp->currec->recbuf), lp->hdr.recsize);
  }
  static std::string padded(const std::string& text, size_t size = 31) {
    return text + std::string(size - text.size(), '\0');
  }
  static int set(lseq_t* lp, uint32_t pos) { return lssetcur(lp, &pos); }
};

TEST_F(RecordFileTest, OpenReadsTheHeaderAndSizesTheBlocks) {
  lseq_t* lp = open_names("r");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(lp, &lsb[0]);
  EXPECT_EQ(lp->flags, LS_READ);
  EXPECT_EQ(lp->hdr.recsize, 31);
  EXPECT_EQ(lp->hdr.reserved[11], 0xa5);
  EXPECT_EQ(lp->curpos, 0u);
  // Opening never calls ls_rcinit, so this expectation rests on rb_alloc handing out zeroed
  // memory.
  EXPECT_EQ(data(lp), padded(""));
  // Two 4-byte links plus 31 data bytes.
  EXPECT_EQ(lp->bp->blksize, 39u);
  EXPECT_EQ(lp->bp->bufcnt, 5);
  // endblk is exclusive: (137 - 20) / 39 gives 3 whole blocks, so 4 is the first number past them.
  EXPECT_EQ(lp->bp->endblk, 4u);  // records 1 to 3
  EXPECT_EQ(lsclose(lp), 0);
  EXPECT_EQ(errno, 0);

  lp = lsopen("NAMES.DAT", "r+");  // found whatever the case of its name
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->flags, LS_READ | LS_WRITE);
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, FailedOpensLeaveNothingOpen) {
  write_file("names.dat", record_file(31, {"ALICE"}));
  // One byte less than a header: the block file opens, then ls_setup fails and release_file has to
  // undo the open.
  write_file("short.dat", record_file(31, {}).resize(19));
  // The extra bit 0x10 shows that the mark is tested with a mask, not by comparing the whole flags
  // word.
  write_file("marked.dat", record_file(31, {"ALICE"}, LSH_CORRUPT | 0x10));
  struct Case {
    const char* name;
    const char* type;
    int error;
  };
  const Case cases[] = {
      {"names.dat", "w+", EINVAL},  {"names.dat", "c", EINVAL},     {"names.dat", "rb", EINVAL},
      {nullptr, "r", EINVAL},       {"names.dat", nullptr, EINVAL}, {"missing.dat", "r+", ENOENT},
      {"short.dat", "r", B_EEOF},   {"marked.dat", "r+", LS_ECORRUPT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(lsopen(c.name, c.type)), c.error) << (c.name ? c.name : "null") << " "
                                                         << (c.type ? c.type : "null");
    // Checked after each case, so that a leak is reported beside the open that caused it.
    EXPECT_TRUE(is_all_zero(biob, sizeof biob)) << "a block file stayed open";
  }
  // The fixture checks that both tables are all zero again.
}

TEST_F(RecordFileTest, OutOfMemoryAtEveryAllocationOfOpen) {
  write_file("names.dat", record_file(31, {"ALICE"}));
  long nth = 1;
  // Makes the first, second, third... allocation fail in turn until an open gets through. Four
  // allocations are expected, so the first success comes at nth = 5, and each earlier round must
  // undo whatever had been set up by then.
  for (;; ++nth) {
    rb_hook_fail_alloc(nth);
    lseq_t* lp = lsopen("names.dat", "r");
    if (lp != nullptr) {
      EXPECT_EQ(lsclose(lp), 0);
      break;
    }
    EXPECT_EQ(errno, ENOMEM) << "allocation " << nth;
    EXPECT_TRUE(is_all_zero(biob, sizeof biob) && is_all_zero(lsb, sizeof lsb)) << nth;
  }
  EXPECT_EQ(nth, 5) << "image, its data, buffer list, buffer storage";
}

TEST_F(RecordFileTest, TwentyOpenRecordFilesFillTheTable) {
  write_file("names.dat", record_file(31, {"ALICE"}));
  std::vector<lseq_t*> open;
  for (int i = 0; i < LSOPEN_MAX; ++i) {
    // Each handle holds a block file of its own, even for the same name, so the block-file table
    // must have room for LSOPEN_MAX entries too.
    open.push_back(lsopen("names.dat", "r"));
    ASSERT_NE(open.back(), nullptr);
  }
  EXPECT_EQ(error_of(lsopen("names.dat", "r")), LS_ENOSLOT);
  for (lseq_t* lp : open) EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, CursorLoadsRecordsOnlyWhileLocked) {
  lseq_t* lp = open_names("r+");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(error_of(set(lp, 1)), LS_ENOLOCK);
  // lssetcur tests for a lock before it stores the position, so a refused call leaves the cursor
  // alone.
  EXPECT_EQ(lp->curpos, 0u);

  EXPECT_EQ(lslock(lp, LK_WRITE), 0);
  EXPECT_EQ(lp->flags & (LS_RDLOCKED | LS_WRLOCKED), LS_RDLOCKED | LS_WRLOCKED);
  // Out of file order, so that the links prove each image came from the block asked for and not
  // from the next one in sequence.
  for (uint32_t pos : {2u, 1u, 3u}) {
    EXPECT_EQ(set(lp, pos), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(lp->curpos, pos);
    EXPECT_EQ(lp->currec->links[0], 100 + pos);
    EXPECT_EQ(lp->currec->links[1], 200 + pos);
  }
  EXPECT_EQ(data(lp), padded("CAROL"));

  // Past the last record: the cursor moves, the image keeps the last record.
  EXPECT_EQ(error_of(set(lp, 4)), B_EEOF);
  // lssetcur stores the position before it reads, and ls_rcget decodes into the image only after a
  // successful read. After a failure curpos and currec therefore describe different records.
  EXPECT_EQ(lp->curpos, 4u);
  EXPECT_EQ(data(lp), padded("CAROL"));

  // A null pointer acts as position 0: the image is cleared by ls_rcinit without a read.
  EXPECT_EQ(lssetcur(lp, nullptr), 0);
  EXPECT_EQ(lp->curpos, 0u);
  EXPECT_EQ(lp->currec->links[0], 0u);
  EXPECT_EQ(data(lp), padded(""));

  EXPECT_EQ(set(lp, 2), 0);
  EXPECT_EQ(lslock(lp, LK_UNLOCK), 0);
  EXPECT_EQ(lp->curpos, 0u);
  EXPECT_EQ(lp->flags & (LS_RDLOCKED | LS_WRLOCKED), 0);
  EXPECT_EQ(data(lp), padded("BOB")) << "unlocking keeps the image's bytes";
  EXPECT_EQ(error_of(set(lp, 2)), LS_ENOLOCK);
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, LockTypesAndHandles) {
  for (const LockCase& c : kLockCases) {
    // A fresh handle for each case, since a lock already held would change what the next request
    // does.
    lseq_t* lp = open_names(c.type);
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(error_of(lslock(lp, c.ltype)), c.error(LS_ENOTOPEN)) << c.type << " " << c.ltype;
    const int held = (c.holds_reads ? LS_RDLOCKED : 0) | (c.holds_writes ? LS_WRLOCKED : 0);
    EXPECT_EQ(lp->flags & (LS_RDLOCKED | LS_WRLOCKED), held) << c.type << " " << c.ltype;
    EXPECT_EQ(lsclose(lp), 0);
  }

  lseq_t* lp = open_names("r+");
  ASSERT_NE(lp, nullptr);
  lseq_t outside{};
  // An address within the table but 8 bytes into an entry; a plain range check would accept it.
  lseq_t* inside = reinterpret_cast<lseq_t*>(reinterpret_cast<char*>(lp) + 8);
  lseq_t* free_entry = &lsb[1];
  uint32_t pos = 1;
  for (lseq_t* bad : {&outside, inside, static_cast<lseq_t*>(nullptr), free_entry}) {
    int not_open = bad == free_entry ? LS_ENOTOPEN : EINVAL;
    EXPECT_EQ(error_of(lslock(bad, LK_READ)), not_open);
    EXPECT_EQ(error_of(lsclose(bad)), not_open);
    // lssetcur tests validity and openness together and reports EINVAL for both, while the other
    // two calls go through ls_check_open, which reports a free entry as LS_ENOTOPEN.
    EXPECT_EQ(error_of(lssetcur(bad, &pos)), EINVAL);
  }
  EXPECT_EQ(lslock(lp, LK_WRITE), 0);
  EXPECT_EQ(lsclose(lp), 0) << "closing unlocks first";
}

TEST_F(RecordFileTest, HeaderIsReReadOnlyWhenALockIsTaken) {
  lseq_t* lp = open_names("r+");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lslock(lp, LK_READ), 0);
  patch_file("names.dat", 6, FileImage().u16(LSH_CORRUPT));  // another program marks it
  // refresh_header runs only when neither lock bit is set, so changing the type of a held lock
  // does not notice the mark.
  EXPECT_EQ(lslock(lp, LK_WRITE), 0) << "read to write keeps the header image";
  EXPECT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(lp->flags & LS_WRLOCKED, 0);
  EXPECT_EQ(lslock(lp, LK_UNLOCK), 0);

  EXPECT_EQ(error_of(lslock(lp, LK_WRITE)), LS_ECORRUPT);
  // lslock updates the lock bits only after refresh_header succeeds.
  EXPECT_EQ(lp->flags & (LS_RDLOCKED | LS_WRLOCKED), 0) << "the file stays open and unlocked";
  EXPECT_EQ(error_of(set(lp, 1)), LS_ENOLOCK);
  // The marked header stays in the header buffer until an unlock resets it.
  patch_file("names.dat", 6, FileImage().u16(0));
  EXPECT_EQ(error_of(lslock(lp, LK_READ)), LS_ECORRUPT);
  EXPECT_EQ(lslock(lp, LK_UNLOCK), 0);
  EXPECT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, ReadOnlyFileKeepsItsCachedHeader) {
  lseq_t* lp = open_names("r");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(lslock(lp, LK_UNLOCK), 0);
  // The same patch as in the test above, but on a handle opened "r", where an unlock does not make
  // the next lock fetch the header from disk again.
  patch_file("names.dat", 6, FileImage().u16(LSH_CORRUPT));
  EXPECT_EQ(lslock(lp, LK_READ), 0) << "the header read at the first lock is still served";
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, FileChangingBetweenLockAndRead) {
  lseq_t* lp = open_names("r+");
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(lslock(lp, LK_READ), 0);
  // Shrinks: the record is still below the end taken at the lock.
  ASSERT_EQ(truncate("names.dat", 20 + 2 * 39 + 10), 0);
  // The file is now 108 bytes long, so record 3, at offset 98, has 10 of its 39 bytes left, while
  // record 2 ends at 98 and is still whole.
  EXPECT_EQ(error_of(set(lp, 3)), B_EEOF);
  EXPECT_EQ(set(lp, 2), 0);
  // Grows: the new record is readable after the next lock only.
  ASSERT_EQ(truncate("names.dat", 20 + 3 * 39), 0);
  // 4 + 4 + 4 + 27 = 39 bytes, exactly one block, appended at offset 137 as record 4.
  append_file("names.dat", FileImage().u32(1).u32(2).text("DAVE").fill(27, 0));
  EXPECT_EQ(error_of(set(lp, 4)), B_EEOF);
  ASSERT_EQ(lslock(lp, LK_UNLOCK), 0);
  ASSERT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(set(lp, 4), 0);
  EXPECT_EQ(data(lp), padded("DAVE"));
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, RecordSizeChangedByAnotherProgramIsRefused) {
  lseq_t* lp = open_names("r+");
  ASSERT_NE(lp, nullptr);
  patch_file("names.dat", 4, FileImage().u16(4000));
  EXPECT_EQ(error_of(lslock(lp, LK_READ)), LS_ECORRUPT);
  // refresh_header compares the sizes before it copies the header. Had 4000 been taken over,
  // ls_rcinit and ls_rcdecode would work with that size on a 31-byte buffer.
  EXPECT_EQ(lp->hdr.recsize, 31) << "the image keeps the size the buffers were made for";
  patch_file("names.dat", 4, FileImage().u16(31));
  EXPECT_EQ(lslock(lp, LK_UNLOCK), 0);  // forgets the cached header
  EXPECT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(set(lp, 1), 0);
  EXPECT_EQ(data(lp), padded("ALICE"));
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, ExtremeRecordSizes) {
  // No data bytes: every record is its two links.
  write_file("empty.dat", record_file(0, {"", ""}));
  // ls_rcalloc takes a null buffer for a failure, so this open needs rb_alloc(0) to return a
  // non-null pointer.
  lseq_t* lp = lsopen("empty.dat", "r");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->bp->blksize, 8u);
  ASSERT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(set(lp, 2), 0);
  EXPECT_EQ(lp->currec->links[1], 202u);
  EXPECT_EQ(lssetcur(lp, nullptr), 0);
  EXPECT_EQ(error_of(set(lp, 3)), B_EEOF);
  EXPECT_EQ(lsclose(lp), 0);

  // The largest record size: blocks of 65543 bytes, beyond 16 bits.
  const std::string big(65535, 'q');
  // Dropping the last byte leaves one whole block, so endblk below is 2 and record 2 counts as
  // past the end.
  write_file("big.dat", record_file(65535, {big, big}).resize(20 + 2 * 65543 - 1));
  lp = lsopen("big.dat", "r");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->bp->blksize, 65543u);
  EXPECT_EQ(lp->bp->endblk, 2u);
  ASSERT_EQ(lslock(lp, LK_READ), 0);
  EXPECT_EQ(set(lp, 1), 0);
  EXPECT_EQ(data(lp), big);
  EXPECT_EQ(error_of(set(lp, 2)), B_EEOF) << "the second record is one byte short";
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, OutOfMemoryForTheReadBufferKeepsTheImage) {
  lseq_t* lp = open_names("r");
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(lslock(lp, LK_READ), 0);
  ASSERT_EQ(set(lp, 1), 0);
  // The next allocation is the block buffer in ls_rcget, which fails before anything is read or
  // decoded; the cursor has already moved by then.
  rb_hook_fail_alloc(1);
  EXPECT_EQ(error_of(set(lp, 2)), ENOMEM);
  EXPECT_EQ(lp->curpos, 2u);
  EXPECT_EQ(data(lp), padded("ALICE"));
  EXPECT_EQ(lsclose(lp), 0);
}

TEST_F(RecordFileTest, RecordsAreReadThroughTheCache) {
  lseq_t* lp = open_names("r");
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(lslock(lp, LK_READ), 0);
  // Resetting here keeps the reads made by the open and the lock out of the count.
  rb_hook_reset();
  // Five moves over three different records: ls_rcget asks bgetb every time, and the repeats of 1
  // and 2 are served from the block file's five buffers.
  for (uint32_t pos : {1u, 2u, 1u, 2u, 3u}) EXPECT_EQ(set(lp, pos), 0);
  EXPECT_EQ(rb_hook_file_reads(), 3u);
  EXPECT_EQ(lsclose(lp), 0);
}

}  // namespace
