// Allocation failure at every allocation of the library's open and search
// paths. Each failure must report ENOMEM, leave every handle table entry free
// and free whatever was allocated before it (LeakSanitizer in the sanitizer
// build reports anything left behind when the test process ends).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <string>

#include "blockfile/rb_hooks.h"
#include "field_vector.h"
#include "handle_tables.h"
#include "lockout_fixture.h"
#include "recordbase.h"
#include "scratch_test.h"
#include "support.h"

namespace {

// The index key of the lock-out database: a 31-byte name, then the record
// position.
const btfield_t kIndexFields[] = {{0, 31, ucharvcmp, BTF_ASC}, {31, 4, ulongcmp, BTF_ASC}};

// Makes allocation n fail for n = 1, 2, ... until `attempt` succeeds, and
// returns how many allocations the successful attempt made. `attempt`
// returns whether the operation succeeded and cleans up after a success;
// `prepare` runs before each attempt with no failure armed. For an open, a
// failure must leave every table entry free; a search works on a handle
// that stays open, whose close the fixture checks instead.
template <typename Prepare, typename Attempt>
int fail_each_allocation(Prepare prepare, Attempt attempt, bool is_open_call = false) {
  for (int n = 1; n <= 64; ++n) {
    prepare();
    rb_hook_fail_alloc(n);
    errno = 0;
    const bool ok = attempt();
    const int failure_errno = errno;
    rb_hook_reset();
    if (ok) return n - 1;
    EXPECT_EQ(failure_errno, ENOMEM) << "allocation " << n;
    if (is_open_call) {
      EXPECT_TRUE(handle_tables_free()) << "allocation " << n;
    }
  }
  ADD_FAILURE() << "the operation never succeeded";
  return -1;
}

template <typename Attempt>
int fail_each_open_allocation(Attempt attempt) {
  return fail_each_allocation([] {}, attempt, true);
}

class AllocationFailure : public vpltest::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    const auto db = lockout_fixture::build({"JOHN SMITH", "MARY JONES", "SYSOP", "ZED"});
    vpltest::write_file("VPLOKOUT.DAT", db.dat);
    vpltest::write_file("VPLOKOUT.NDX", db.ndx);
  }
  void TearDown() override {
    rb_hook_reset();
    EXPECT_TRUE(handle_tables_free());
    ScratchDirTest::TearDown();
  }
};

TEST_F(AllocationFailure, BopenWithBuffers) {
  const int allocations = fail_each_open_allocation([] {
    BLKFILE* bp = bopen("VPLOKOUT.DAT", "r+", 20, 39, 5);
    return bp != nullptr && bclose(bp) == 0;
  });
  EXPECT_GE(allocations, 2);  // the buffer list and the buffer storage
}

TEST_F(AllocationFailure, Lsopen) {
  const int allocations = fail_each_open_allocation([] {
    lseq_t* lp = lsopen("VPLOKOUT.DAT", "r+");
    return lp != nullptr && lsclose(lp) == 0;
  });
  EXPECT_GE(allocations, 3);  // record image, its data, the cache
}

TEST_F(AllocationFailure, Btopen) {
  const int allocations = fail_each_open_allocation([] {
    btree_t* btp = btopen("VPLOKOUT.NDX", "r+", 2, kIndexFields);
    return btp != nullptr && btclose(btp) == 0;
  });
  EXPECT_GE(allocations, 4);  // fields, path, node and its arrays, the cache
}

// A lock whose header names a new height resizes the search path; a search
// reads nodes through a scratch block. Either failing leaves the handle open
// and usable.
TEST_F(AllocationFailure, BtreeLockAndSearch) {
  btree_t* btp = btopen("VPLOKOUT.NDX", "r+", 2, kIndexFields);
  ASSERT_NE(btp, nullptr);
  unsigned char key[35] = "SYSOP";
  key[31] = 3;  // record 3
  const int allocations = fail_each_allocation([] {}, [&] {
    // The first lock of the handle sizes the search path from the header.
    const bool ok = btlock(btp, LK_READ) == 0 && btsearch(btp, key) == 1;
    const int error = errno;
    EXPECT_EQ(btlock(btp, LK_UNLOCK), 0);
    errno = error;
    return ok;
  });
  EXPECT_GE(allocations, 1);
  EXPECT_EQ(btclose(btp), 0);
}

TEST_F(AllocationFailure, Cbopen) {
  const int allocations = fail_each_open_allocation([] {
    cbase_t* cbp = cbopen("VPLOKOUT.DAT", "r+", 1, fldv);
    return cbp != nullptr && cbclose(cbp) == 0;
  });
  EXPECT_GE(allocations, 9);  // its own two, then the record file's and the index's
}

// The lock-out check's whole sequence with the search under allocation
// failure: a failed search reports ENOMEM and the base still unlocks and
// closes cleanly.
TEST_F(AllocationFailure, Cbkeysrch) {
  cbase_t* cbp = cbopen("VPLOKOUT.DAT", "r+", 1, fldv);
  ASSERT_NE(cbp, nullptr);
  unsigned char name[31] = "SYSOP";
  const int allocations = fail_each_allocation([&] { EXPECT_EQ(rdlock(cbp, LK_WRITE), 0); }, [&] {
    const int found = cbkeysrch(cbp, 0, name);
    const int error = errno;
    EXPECT_EQ(rdlock(cbp, LK_UNLOCK), 0);
    errno = error;
    EXPECT_NE(found, 0) << "a failed search must not look like a name that is not listed";
    return found == 1;
  });
  EXPECT_GE(allocations, 3);  // search key, node scratch block, record block
  EXPECT_EQ(cbclose(cbp), 0);
}

}  // namespace
