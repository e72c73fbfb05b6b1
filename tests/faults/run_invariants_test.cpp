// The checker must catch every kind of breach and let every allowed change
// pass; a checker that says yes to everything would make the fuzz targets and
// fault tests prove nothing.
#include "exit_codes.h"
#include "run_invariants.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace {

using run_invariants::breaches;
using run_invariants::take;
using run_invariants::user_file_breach;

// Record 1 is filled with 'a', record 2 with 'b' and so on, so the small values the tests put in
// always differ from what was there.
std::string records(int count) {
  std::string file;
  for (int i = 0; i < count; ++i) file += std::string(315, static_cast<char>('a' + i));
  return file;
}

std::string with_byte(std::string file, std::size_t at, char value) {
  file.replace(at, 1, 1, value);
  return file;
}

TEST(UserFileBreach, AllowsOnlyTheBalanceOfOneRecord) {
  const std::string before = records(3);
  struct Case {
    const char* what;
    std::string after;
    bool allowed;
  };
  const Case cases[] = {
      {"unchanged", before, true},
      {"balance of record 2", with_byte(with_byte(before, 315 + 116, 1), 315 + 117, 2), true},
      {"byte 115 of record 1", with_byte(before, 115, 0), false},
      {"the balance's upper half", with_byte(before, 119, static_cast<char>(~before[119])), true},
      {"byte 120 of record 1", with_byte(before, 120, static_cast<char>(~before[120])), false},
      {"balance of two records", with_byte(with_byte(before, 116, 0), 630 + 116, 0), false},
      {"a byte appended", before + "x", false},
      {"last byte dropped", before.substr(0, before.size() - 1), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_file_breach(before, c.after).empty(), c.allowed) << c.what;
}

TEST(RunBreaches, SeesEveryForbiddenChangeInADirectory) {
  vpltest::TempDir dir;
  vpltest::make_dir(dir.file("DISPLAY"));
  vpltest::write_file(dir.file("SFUSERS.DAT"), records(2));
  vpltest::write_file(dir.file("callers.log"), "CALLER #1\r\n");
  vpltest::write_file(dir.file("VPLOKOUT.NDX"), "index");
  vpltest::write_file(dir.file("vorplund.tmp"), "\1\0\0\0");
  vpltest::write_file(dir.file("DISPLAY/2.BBS"), "old screen");
  const auto before = take(dir.path());

  // Allowed: balance of one record, work file read and deleted, a screen
  // appended and a new one created.
  vpltest::write_file(dir.file("SFUSERS.DAT"), with_byte(records(2), 315 + 116, 9));
  std::filesystem::remove(dir.file("vorplund.tmp"));
  vpltest::write_file(dir.file("DISPLAY/2.BBS"), "old screen, new screen");
  vpltest::write_file(dir.file("DISPLAY/1.BBS"), "new screen");
  EXPECT_EQ(breaches(before, take(dir.path()), true), "");
  // The same deletion after a failed read is a breach.
  EXPECT_NE(breaches(before, take(dir.path()), false), "");

  // These changes come on top of the allowed ones and are compared with the same first snapshot.
  // One call must name all five, so the checker has to go on after its first finding. The
  // rewritten user file has its old balance back, leaving byte 0 as its only difference, and the
  // stray file is empty, so its mere presence must count.
  vpltest::write_file(dir.file("callers.log"), "CALLER #2\r\n");
  vpltest::write_file(dir.file("DISPLAY/2.BBS"), "new screen");
  vpltest::write_file(dir.file("SFUSERS.DAT"), with_byte(records(2), 0, 9));
  std::filesystem::remove(dir.file("VPLOKOUT.NDX"));
  vpltest::write_file(dir.file("stray.txt"), "");
  const std::string found = breaches(before, take(dir.path()), true);
  for (const char* expected : {"callers.log: changed", "DISPLAY/2.BBS: changed other than by appending",
                               "SFUSERS.DAT: byte 0 of record 1", "VPLOKOUT.NDX: removed", "stray.txt: created"})
    EXPECT_NE(found.find(expected), std::string::npos) << expected << " missing from:\n" << found;
}

// The device never runs dry, so following the link would keep the snapshot from ever finishing.
// The link's target is recorded in place of content.
TEST(RunBreaches, RecordsALinkWithoutReadingThroughIt) {
  vpltest::TempDir dir;
  std::filesystem::create_symlink("/dev/zero", dir.file("1.BBS"));
  EXPECT_EQ(take(dir.path()).files.at("1.BBS"), "->/dev/zero");
}

// The answer serves as the last argument of breaches(): whether the work file may be gone. The
// first list holds codes of runs that got past reading it, even if a later step failed; the second
// holds those that ended before or at that read.
TEST(RunBreaches, WorkFileReadFollowsTheExitCode) {
  using namespace exit_code;
  for (int code : {kDone, kLockedOut, kCallersLogOpen, kUserFileOpen, kCallerNotFound})
    EXPECT_TRUE(run_invariants::work_file_read_for_exit(code)) << code;
  for (int code : {kUsage, kWorkFileMissing, kWorkFileOpen, kWorkFileRead})
    EXPECT_FALSE(run_invariants::work_file_read_for_exit(code)) << code;
}

}  // namespace
