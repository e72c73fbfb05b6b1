// One user file shared by many runs at once and by the host: every credit
// is added, a record the host holds locked is waited for, and nothing but
// the balance of the credited record changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kNames = {"ANN ARBOR", "BEN BOLT", "CY CLONE", "JOHN SMITH", "DEE DEE", "EVE ADAMS"};
constexpr int kBusyCaller = 4;  // JOHN SMITH, credited by half the runs
constexpr int kStartBalance = 100;
constexpr int kCredit = 3;  // one public message at /rpub3

// The caller's block, last in the node's log, with one public message.
std::string callers_log(int record) {
  return "CALLER #" + std::to_string(record) + "\r\n   " + kNames[static_cast<std::size_t>(record - 1)] +
         " called at 10:15\r\nPUBLIC MESSAGE IN AREA 1\r\n";
}

// A BBS whose nodes each run in a directory of their own, with the host's
// user file linked into it.
class Nodes {
 public:
  explicit Nodes(int count) {
    for (int n = 1; n <= static_cast<int>(kNames.size()); ++n)
      users_ += user_record(kNames[static_cast<std::size_t>(n - 1)], 10, kStartBalance, n);
    write_file(dir_.file("SFUSERS.DAT"), users_);
    for (int node = 0; node < count; ++node) {
      make_dir(node_dir(node));
      std::filesystem::create_symlink("../SFUSERS.DAT", node_dir(node) + "/SFUSERS.DAT");
    }
  }

  // Starts a logoff event for `record`'s caller on each node, all at once,
  // and waits for them all.
  std::vector<RunResult> run_all(const std::vector<int>& records) const {
    std::vector<Started> started;
    for (std::size_t node = 0; node < records.size(); ++node) {
      write_file(node_dir(node) + "/vorplund.tmp", work_file(records[node]));
      write_file(node_dir(node) + "/callers.log", callers_log(records[node]));
    }
    for (std::size_t node = 0; node < records.size(); ++node)
      started.push_back(start(program_path("vorplund"), {"/q", "/rpub3"}, node_dir(node), {}));
    std::vector<RunResult> results;
    for (const Started& child : started) results.push_back(finish(child));
    return results;
  }

  std::string users() const { return read_file(dir_.file("SFUSERS.DAT")); }
  const std::string& users_at_start() const { return users_; }

 private:
  std::string node_dir(std::size_t node) const { return dir_.file("node" + std::to_string(node)); }

  TempDir dir_;
  std::string users_;
};

TEST(SharedUserFile, EveryCreditOfManyRunsAtOnceIsAdded) {
  constexpr int kRounds = 3, kRunsPerCaller = 50;
  Nodes nodes(2 * kRunsPerCaller);
  std::vector<int> credits(kNames.size() + 1, 0);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<int> records;
    for (int i = 0; i < kRunsPerCaller; ++i) {
      records.push_back(kBusyCaller);
      const int other = 1 + (round + i) % static_cast<int>(kNames.size() - 1);
      records.push_back(other >= kBusyCaller ? other + 1 : other);
    }
    for (int record : records) credits[static_cast<std::size_t>(record)] += kCredit;
    for (const RunResult& r : nodes.run_all(records)) {
      ASSERT_EQ(r.exit_code, exit_code::kDone) << r.out;
      ASSERT_FALSE(has(r.out, "Without A Record Lock")) << r.out;
    }
  }
  std::string expected = nodes.users_at_start();
  for (int n = 1; n <= static_cast<int>(kNames.size()); ++n)
    expected = with_balance(expected, n, kStartBalance + credits[static_cast<std::size_t>(n)]);
  EXPECT_EQ(balance_of(nodes.users(), kBusyCaller), kStartBalance + kRounds * kRunsPerCaller * kCredit);
  EXPECT_EQ(difference(nodes.users(), expected), "");
}

// The host, as a DOS program under an emulator locks a record: an OFD
// write lock on its 315 bytes, on a descriptor of its own.
class HostLock {
 public:
  // Record `record` of a user file, or with length 0 all of a file.
  HostLock(const std::string& path, int record, off_t length = 315)
      : fd_(::open(path.c_str(), O_RDWR)), offset_((record - 1) * length), length_(length) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(set(F_WRLCK), 0) << "the test's own lock";
  }
  ~HostLock() { ::close(fd_); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;

  void release() { EXPECT_EQ(set(F_UNLCK), 0); }
  void write_at(std::size_t at, const std::string& bytes) const {
    EXPECT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int set(short type) {
    struct flock region = {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = offset_;
    region.l_len = length_;
    return ::fcntl(fd_, F_OFD_SETLK, &region);
  }

  int fd_;
  off_t offset_;
  off_t length_;
};

// Whether the process has the file open (its descriptors compared by inode).
bool has_open(const Started& child, const std::string& path) {
  struct stat target;
  if (::stat(path.c_str(), &target) != 0) return false;
  const std::string fds = "/proc/" + std::to_string(child.pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    struct stat st;
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_ino == target.st_ino && st.st_dev == target.st_dev)
      return true;
  }
  return false;
}

// Waits until the run has opened the file, and a while longer: a run that
// ignored a lock on it would be over by then.
void wait_until_open(const Started& child, const std::string& path) {
  for (int tries = 0; tries < 1000 && still_running(child) && !has_open(child, path); ++tries)
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(300ms);
}

struct HostChange {
  const char* what;
  std::function<void(const HostLock&, const std::string& users)> change;
  std::function<std::string(const std::string& users)> expected;
};

// JOHN SMITH is record 2 with a balance of 300; his run adds 5.
TEST(SharedUserFile, ARecordTheHostHoldsLockedIsWaitedForAndItsChangesKept) {
  constexpr std::size_t kRecord2 = 315;
  const HostChange cases[] = {
      {"balance and another byte changed",
       [](const HostLock& host, const std::string&) {
         host.write_at(kRecord2 + 116, bytes({0xE8, 0x03}));  // 1000
         host.write_at(kRecord2 + 200, "#");
       },
       [](std::string users) {
         users[kRecord2 + 200] = '#';
         return with_balance(users, 2, 1005);
       }},
      {"record moved to the next place",
       [](const HostLock& host, const std::string& users) {
         host.write_at(kRecord2, users.substr(2 * 315, 315));
         host.write_at(2 * 315, users.substr(kRecord2, 315));
       },
       [](const std::string& users) {
         const std::string swapped = users.substr(0, 315) + users.substr(2 * 315, 315) + users.substr(kRecord2, 315);
         return with_balance(swapped, 3, 305);
       }},
      {"record deleted and the caller registered again at the end",
       [](const HostLock& host, const std::string& users) {
         host.write_at(kRecord2 + 268, bytes({1}));
         host.write_at(users.size(), users.substr(kRecord2, 315));
       },
       [](std::string users) {
         const std::string live = users.substr(kRecord2, 315);
         users[kRecord2 + 268] = 1;
         return with_balance(users + live, static_cast<int>(users.size() / 315) + 1, 305);
       }},
  };
  for (const HostChange& c : cases) {
    SCOPED_TRACE(c.what);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 1\r\n");
    HostLock host(bbs.path("SFUSERS.DAT"), 2);
    const Started child = start(program_path("vorplund"), {"/q", "/rpub5"}, bbs.root(), {});
    wait_until_open(child, bbs.path("SFUSERS.DAT"));
    EXPECT_TRUE(still_running(child)) << "the run did not wait for the lock";
    c.change(host, bbs.users);
    host.release();
    const RunResult r = finish(child);
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), c.expected(bbs.users)), "");
  }
}

TEST(SharedUserFile, ARecordThatStaysLockedEndsTheRunWith218) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 1\r\n");
  HostLock host(bbs.path("SFUSERS.DAT"), 2);
  ChildSetup setup;
  setup.env = {{"VORPLUND_LOCK_WAIT", "0.5"}};
  const RunResult r = finish(start(program_path("vorplund"), {"/q", "/rpub5"}, bbs.root(), setup));
  EXPECT_EQ(r.exit_code, exit_code::kRecordLocked) << r.out;
  EXPECT_TRUE(has(r.out, "Error: User record is locked by another program")) << r.out;
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), bbs.users), "");
}

// Two runs for one caller append to one display file; a run whose append
// fails cuts the file back, so the other run's screen must not be in it
// meanwhile. Another run holding the file is waited for; one that holds it
// too long costs the screen, never the credit.
TEST(SharedUserFile, ADisplayFileAnotherRunHoldsIsWaitedFor) {
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "held to the end");
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 1\r\n");
    bbs.display_file("old screen");
    HostLock other_run(bbs.path("DISPLAY/2.BBS"), 1, 0);
    ChildSetup setup;
    setup.env = {{"VORPLUND_LOCK_WAIT", released ? "30" : "0.5"}};
    const Started child = start(program_path("vorplund"), {"/q", "/s", "/rpub5", "/dDISPLAY"}, bbs.root(), setup);
    if (released) {
      wait_until_open(child, bbs.path("DISPLAY/2.BBS"));
      EXPECT_TRUE(still_running(child)) << "the run did not wait for the display file";
      other_run.release();
    }
    const RunResult r = finish(child);
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_EQ(has(r.out, "Is Locked By Another Program!"), !released) << r.out;
    EXPECT_EQ(bbs.read("DISPLAY/2.BBS").size(), released ? 10u + 1572u : 10u);
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, 305)), "");
  }
}

}  // namespace
}  // namespace vpltest
