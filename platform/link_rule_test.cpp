#include "link_rule.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "scratch_test.h"

namespace fs = std::filesystem;

namespace {

using vpltest::read_file;
using vpltest::ScratchDirTest;
using vpltest::write_file;

constexpr uid_t kOther = 65534;  // the account that plants links

class LinkRuleTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link another owner";
    fs::create_directory("outside");
    write_file("outside/canary", "canary");
    fs::create_directory("bbs");
    write_file("bbs/data", "data");
  }

  // A link at `at` to `to`, owned by `owner`.
  static void plant(const std::string& to, const std::string& at, uid_t owner) {
    ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at;
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
  }

  // What an open under the rule reads, or "errno N".
  static std::string read_through(const std::string& path, int flags = O_RDONLY) {
    const int fd = link_rule::open(path, flags);
    if (fd < 0) return "errno " + std::to_string(errno);
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n < 0 ? "read failed" : std::string(buffer, static_cast<std::size_t>(n));
  }
};

const std::string kRefused = "errno " + std::to_string(EACCES);

// Every link of the way counts, the directories' and the file's, relative
// and absolute, however many of the trusted ones come first.
TEST_F(LinkRuleTest, FollowsOnlyLinksOfRootAndTheRunningAccount) {
  const std::string here = dir_.string();
  plant("data", "bbs/own", 0);
  plant(here + "/bbs", "own_dir", 0);
  plant("own", "bbs/own_to_own", 0);
  plant("../outside/canary", "bbs/others", kOther);
  plant("../outside", "bbs/others_dir", kOther);
  plant("others", "bbs/own_to_others", 0);
  plant(here + "/bbs/others_dir", "bbs/own_to_others_dir", 0);
  const vpltest::PathCase cases[] = {
      {"bbs/own", "data"},
      {"own_dir/own_to_own", "data"},
      {"bbs/../bbs/own", "data"},
      {"bbs/others", kRefused},
      {"bbs/others_dir/canary", kRefused},
      {"bbs/own_to_others", kRefused},
      {"own_dir/own_to_others_dir/canary", kRefused},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_through(c.path), c.expected) << c.path;
    EXPECT_EQ(read_through(here + "/" + c.path), c.expected) << c.path;
  }
  EXPECT_EQ(read_through("bbs/own_to_others"), kRefused);
  EXPECT_EQ(link_rule::refusal_note(), here + "/bbs/others is a link of account nobody (uid 65534); only links of "
                                               "root and of this account are followed");
  EXPECT_EQ(read_through("bbs/own"), "data");
  EXPECT_EQ(link_rule::refusal_note(), "");
}

// A file is created only where nothing is: never through a link, whoever
// owns it, and an exclusive create fails on any entry.
TEST_F(LinkRuleTest, CreatesOnlyWhereNoEntryIs) {
  plant("../outside/new", "bbs/own_to_missing", 0);
  plant("../outside/new", "bbs/others_to_missing", kOther);
  plant("../outside/canary", "bbs/others", kOther);
  for (const char* path : {"bbs/own_to_missing", "bbs/others_to_missing"}) {
    errno = 0;
    EXPECT_EQ(link_rule::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644), -1) << path;
    EXPECT_EQ(errno, path == std::string("bbs/own_to_missing") ? ENOENT : EACCES) << path;
  }
  errno = 0;
  EXPECT_EQ(link_rule::open("bbs/others", O_WRONLY | O_CREAT | O_TRUNC, 0644), -1);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  EXPECT_EQ(link_rule::open("bbs/own_to_missing", O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(fs::exists("outside/new"));
  EXPECT_EQ(read_file("outside/canary"), "canary");

  const int fd = link_rule::open("bbs/fresh", O_WRONLY | O_CREAT | O_APPEND, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("bbs/fresh")));
}

TEST_F(LinkRuleTest, ALoopEndsAndTheParentIsReachedUnderTheRule) {
  plant("loop", "bbs/loop", 0);
  errno = 0;
  EXPECT_EQ(link_rule::open("bbs/loop", O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);

  plant("../outside", "others_dir", kOther);
  errno = 0;
  EXPECT_EQ(link_rule::open_parent("others_dir/canary").fd, -1);
  EXPECT_EQ(errno, EACCES);
  const link_rule::Parent parent = link_rule::open_parent("bbs/data");
  ASSERT_GE(parent.fd, 0);
  EXPECT_EQ(parent.name, "data");
  EXPECT_EQ(::unlinkat(parent.fd, parent.name.c_str(), 0), 0);
  ::close(parent.fd);
  EXPECT_FALSE(fs::exists("bbs/data"));
}

// Run as another account, that account's links are followed and root's
// too; a third account's are not. In a child, which gives up root for good.
TEST_F(LinkRuleTest, TheRunningAccountsOwnLinksAreFollowed) {
  fs::permissions(dir_, fs::perms::all);
  ::chmod("outside/canary", 0644);
  ::chmod("bbs/data", 0644);
  plant("bbs/data", "nobodys", kOther);
  plant("bbs/data", "roots", 0);
  plant("bbs/data", "thirds", 1234);
  EXPECT_EXIT(
      {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) std::exit(2);
        const bool ok = read_through("nobodys") == "data" && read_through("roots") == "data" &&
                        read_through("thirds") == kRefused;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
