// The work file raced: while root runs vorplund again and again, the BBS's
// own account (here nobody) swaps what stands at vorplund.tmp as fast as
// it can: a link to a root-only file outside, a link to a missing path
// outside, and a work file of its own. The run opens the work file once,
// never creating it, and follows no link of that account, so no swap may
// make it create a file outside or read the root-only file as a caller
// number (it names caller 5; the account's own work file names caller 7).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbs_files.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSideBySide = 4;  // runs at once in the one BBS directory
constexpr int kRounds = 500;     // 2,000 runs in all

// The attacker's loop in `dir`, for ever: each swap is a rename over
// vorplund.tmp, so the name is never missing for long.
[[noreturn]] void swap_for_ever(const std::string& dir, const std::string& canary, const std::string& missing) {
  if (!vpltest::become_nobody() || ::chdir(dir.c_str()) != 0) ::_exit(1);
  const std::string own = vpltest::work_file(7);
  for (;;) {
    ::symlink(canary.c_str(), "next");
    ::rename("next", "vorplund.tmp");
    ::symlink(missing.c_str(), "next");
    ::rename("next", "vorplund.tmp");
    if (FILE* f = std::fopen("next", "wb")) {
      std::fwrite(own.data(), 1, own.size(), f);
      std::fclose(f);
      ::rename("next", "vorplund.tmp");
    }
  }
}

TEST(WorkFileRace, SwappedLinksNeverCreateOrReadAFileOutside) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs vorplund as root and the attacker as another account";
  vpltest::TempDir outside;
  const std::string canary = outside.file("canary");
  vpltest::write_file(canary, vpltest::work_file(5));
  ::chmod(canary.c_str(), 0600);

  vpltest::TempDir bbs;
  vpltest::write_file(bbs.file("callers.log"), "CALLER #1\r\n   JOHN SMITH called at 10:15\r\n");
  vpltest::write_file(bbs.file("SFUSERS.DAT"), vpltest::user_record("JOHN SMITH", 0, 300));
  ASSERT_EQ(::chown(bbs.path().c_str(), vpltest::kNobody, vpltest::kNobody), 0);
  ::chmod(bbs.path().c_str(), 0755);
  const pid_t attacker = ::fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) swap_for_ever(bbs.path(), canary, outside.file("created"));

  // The sanitizer's leak check at every exit is the other runs' business;
  // here it would add a third to the time of 2,000 runs.
  vpltest::ChildSetup quick;
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  quick.env = {{"ASAN_OPTIONS", std::string(sanitizer_options != nullptr ? sanitizer_options : "") + ":detect_leaks=0"}};
  std::map<int, int> exit_codes;
  bool canary_read = false;
  for (int round = 0; round < kRounds && !canary_read; ++round) {
    std::vector<vpltest::Started> runs;
    for (int i = 0; i < kSideBySide; ++i)
      runs.push_back(vpltest::start(vpltest::program_path("vorplund"), {"/q", "/rprv1"}, bbs.path(), quick));
    for (const vpltest::Started& started : runs) {
      const vpltest::RunResult r = vpltest::finish(started);
      ++exit_codes[r.exit_code];
      if (r.out.find("Caller #5 ") != std::string::npos) canary_read = true;
    }
  }
  ::kill(attacker, SIGKILL);
  ::waitpid(attacker, nullptr, 0);

  EXPECT_FALSE(canary_read) << "the root-only file was read as the work file";
  std::vector<std::string> outside_entries;
  for (const auto& entry : fs::directory_iterator(outside.path()))
    outside_entries.push_back(entry.path().filename().string());
  EXPECT_EQ(outside_entries, std::vector<std::string>{"canary"});
  EXPECT_EQ(vpltest::read_file(canary), vpltest::work_file(5));
  std::string counts;
  int runs = 0;
  for (const auto& [code, count] : exit_codes) {
    counts += " " + std::to_string(code) + ": " + std::to_string(count);
    runs += count;
  }
  EXPECT_EQ(runs, kSideBySide * kRounds);
  // Missing (201), a refused link (202), the account's own work file read
  // (216, no block for caller 7; 219 when a run beside it removed the file
  // first), and nothing else.
  for (const auto& [code, count] : exit_codes)
    EXPECT_TRUE(code == 201 || code == 202 || code == 216 || code == 219) << counts;
  std::printf("exit codes of %d runs:%s\n", runs, counts.c_str());
}

}  // namespace
