// The fixture builder must write indexes the library reads back: every name
// is found at its record, in trees of one, two and three levels.
#include "lockout_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "recordbase.h"
#include "support.h"

namespace {

TEST(LockoutFixture, EveryNameIsFoundInTreesOfAnyHeight) {
  vpltest::TempDir dir;
  const std::string ndx = dir.file("VPLOKOUT.NDX");
  const btfield_t fields[] = {{0, 31, ucharvcmp, BTF_ASC}, {31, 4, ulongcmp, BTF_ASC}};
  for (int order : {3, 4, 7})
    for (int count : {0, 1, 2, 5, 13, 40}) {
      std::vector<std::string> names;
      for (int i = 0; i < count; ++i) names.push_back("CALLER " + std::to_string((i * 7919) % 101));
      vpltest::write_file(ndx, lockout_fixture::build(names, order).ndx);
      btree_t* btp = btopen(ndx.c_str(), "r", 2, fields);
      ASSERT_NE(btp, nullptr) << "order " << order << ", " << count << " names";
      ASSERT_EQ(btlock(btp, LK_READ), 0);
      for (int i = 0; i < count; ++i) {
        unsigned char key[35] = {};
        std::memcpy(key, names[i].data(), names[i].size());
        key[31] = static_cast<unsigned char>(i + 1);
        EXPECT_EQ(btsearch(btp, key), 1) << "order " << order << ": " << names[i];
      }
      EXPECT_EQ(btclose(btp), 0);
    }
}

}  // namespace
