// A user of the library that sees nothing but its public header: open a
// record file, lock it, move to a record, read it and compare its key.
#include "recordbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files.h"
#include "scratch_dir.h"

namespace {

TEST(PublicHeader, OpenLockPositionReadAndCompare) {
  const vpltest::TempDir dir;
  const std::string path = dir.file("VPLOKOUT.DAT");

  // Header: free list 0, record size 31, status 0, 12 spare bytes; then two
  // records, each two link words and a 31-byte name.
  std::string image("\0\0\0\0\x1f\0\0\0", 8);
  image.append(12, '\0');
  for (const char* name : {"ALICE", "MALLORY"}) {
    image.append(8, '\0');
    std::string field(name);
    field.resize(31, '\0');
    image += field;
  }
  vpltest::write_file(path, image);

  lseq_t* lp = lsopen(path.c_str(), "r+");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(lslock(lp, LK_WRITE), 0);
  const uint32_t pos = 2;
  EXPECT_EQ(lssetcur(lp, &pos), 0);
  EXPECT_EQ(lp->curpos, 2u);

  unsigned char key[31] = {};
  std::memcpy(key, "MALLORY", 7);
  EXPECT_EQ(cbcmpv[t_ucharv](lp->currec->recbuf, key, sizeof key), 0);
  key[0] = 'N';
  EXPECT_EQ(cbcmpv[t_ucharv](lp->currec->recbuf, key, sizeof key), -1);

  EXPECT_EQ(lslock(lp, LK_UNLOCK), 0);
  EXPECT_EQ(lsclose(lp), 0);
}

}  // namespace
