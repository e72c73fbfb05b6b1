// The run driver: usage screen, work file, exit codes and closing screens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

// Each test builds a BBS directory of its own, runs the program there, and judges the run by its
// exit code, its printed text and the files left behind. A work file gives the caller number, the
// log gives that caller's block, and the credit lands in the user file, so a case sets up just the
// files its stage needs. Names come back from this helper as a sorted set, which lets two
// snapshots compare equal whatever order the directory yields them in.
std::set<std::string> listing(const BbsDir& bbs) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.root())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(Driver, NoArgumentsShowsUsageAndTouchesNothing) {
  BbsDir bbs;
  bbs.write("vorplund.tmp", work_file(12));
  bbs.write("callers.log", "CALLER #12\r\n");
  const auto before = listing(bbs);
  RunResult r = bbs.run({});
  EXPECT_EQ(r.exit_code, exit_code::kUsage);
  // Searching backwards from position 0 can match only at the start, so the title must be the very
  // first output.
  EXPECT_EQ(r.out.rfind("Vorplund 1.1\n", 0), 0u) << r.out;
  EXPECT_TRUE(has(r.out, "\nUsage: VORPLUND [/DC:\\SF\\DISPLAY]\n       See Documentation For Further Options"))
      << r.out;
  EXPECT_FALSE(has(r.out, "Press a key"));
  EXPECT_EQ(listing(bbs), before);
  // The listings compare names alone; the work file's content needs this check of its own.
  EXPECT_EQ(bbs.read("vorplund.tmp"), work_file(12));
}

TEST(Driver, MissingWorkFileIs201) {
  BbsDir bbs;
  RunResult r = bbs.run({"/s"});
  EXPECT_EQ(r.exit_code, exit_code::kWorkFileMissing);
  EXPECT_TRUE(has(r.out, "\nError: No such file or directory: Finding Temporary Work File")) << r.out;
  EXPECT_FALSE(has(r.out, "Press a key"));
  EXPECT_TRUE(listing(bbs).empty());
}

TEST(Driver, WorkFileWithoutCallersLogIs204) {
  BbsDir bbs;
  bbs.write("vorplund.tmp", work_file(12));
  RunResult r = bbs.run({"/s"});
  EXPECT_EQ(r.exit_code, exit_code::kCallersLogOpen);
  EXPECT_TRUE(has(r.out, "Reading Temporary Work File...Done!\n")) << r.out;
  EXPECT_TRUE(has(r.out, "\nError: No such file or directory: In Opening " + bbs.shown("callers.log") + "!")) << r.out;
  // The work file is used up once read, even though the run then fails on the log.
  EXPECT_FALSE(bbs.exists("vorplund.tmp"));
}

TEST(Driver, WorkFileThatCannotBeOpenedIs202) {
  BbsDir bbs;
  // A directory under this name is found but cannot be read as a file, even by root, so the run
  // gets past 201 and fails at the open.
  bbs.mkdir("VORPLUND.TMP");
  RunResult r = bbs.run({"/s"});
  EXPECT_EQ(r.exit_code, exit_code::kWorkFileOpen);
  EXPECT_TRUE(has(r.out, "Reading Temporary Work File...\nError: Is a directory: In Opening Temporary Work File!"))
      << r.out;
  EXPECT_TRUE(bbs.exists("VORPLUND.TMP"));
}

TEST(Driver, WorkFileGivesTheCallerNumber) {
  // The first four bytes are a signed number, low byte first: 39 30 00 00 is 0x3039, or 12345, and
  // four FF bytes are -1. Bytes after the fourth are ignored.
  const struct {
    std::string content;
    const char* marker;
    bool read_only;
  } cases[] = {
      {bytes({0x39, 0x30, 0x00, 0x00}), "CALLER #12345", false},
      {bytes({0x07, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6}), "CALLER #7", false},
      {bytes({0xFF, 0xFF, 0xFF, 0xFF}), "CALLER #-1", false},
      {bytes({0x0C, 0x00, 0x00, 0x00}), "caller #12", true},  // read-only, and the marker in any case
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.write("vorplund.tmp", c.content);
    if (c.read_only) {
      // Set after the write, which the mode could otherwise refuse. Removing a file needs write
      // permission on its directory, not on the file, so the run can still delete it.
      ASSERT_EQ(chmod(bbs.path("vorplund.tmp").c_str(), 0444), 0);
    }
    // A decoy block for a wrong number would credit nobody.
    bbs.write("callers.log", std::string("CALLER #99\r\n   DECOY called\r\n") + c.marker +
                                 "\r\n   THE CALLER called at 1:00\r\nPUBLIC MESSAGE IN AREA 1\r\n");
    const std::string users = user_record("THE CALLER", 1, 10);
    bbs.write("SFUSERS.DAT", users);
    RunResult r = bbs.run({"/rpub1", "/q"});
    EXPECT_EQ(r.exit_code, exit_code::kDone) << c.marker << "\n" << r.out;
    // One public message at rate 1 takes record 1 from 10 to 11; an empty difference means no
    // other byte changed.
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 1, 11)), "") << c.marker;
    EXPECT_FALSE(bbs.exists("vorplund.tmp")) << c.marker;
  }
}

// A work file of another account that the run may read and write, in a
// directory it may write, is used as it is: its mode is not the run's to
// change (EPERM), and it need not be.
TEST(Driver, WorkFileOfAnotherAccountIsUsedWithoutChangingItsMode) {
  if (geteuid() != 0) GTEST_SKIP() << "a file of another account needs root to set up";
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  // The directory needs 0777 because deleting the work file changes the directory.
  for (const auto& [name, mode] : {std::pair<std::string, mode_t>{"", 0777}, {"vorplund.tmp", 0666},
                                   {"SFUSERS.DAT", 0666}}) {
    ASSERT_EQ(chmod(bbs.path(name).c_str(), mode), 0) << name;
  }
  // The run is made as nobody; the files stay root's.
  std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups", program_path("vorplund"),
                                   "/rpub1", "/q"};
  // Clearing the supplementary groups keeps root's from granting access that the new ids lack.
  RunResult r = vpltest::run("/usr/bin/setpriv", args, bbs.root());
  EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
  EXPECT_FALSE(has(r.out, "Operation not permitted")) << r.out;
  EXPECT_FALSE(bbs.exists("vorplund.tmp"));
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, 301)), "");
}

TEST(Driver, ClosingScreenWaitsForAKeyThatEndOfInputGives) {
  BbsDir bbs;
  bbs.caller_12("");
  RunResult r = bbs.run({"/rpub1"});
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  const std::string closing = "\nPress a key to continue. . .";
  // Must stop the test on failure: a position of npos plus the prompt's size wraps round, and the
  // cut below would start at a meaningless offset.
  ASSERT_TRUE(has(r.out, closing)) << r.out;
  const std::string after = r.out.substr(r.out.find(closing) + closing.size());
  EXPECT_EQ(after.rfind("\nVorplund 1.1\n", 0), 0u) << after;
  EXPECT_TRUE(after.ends_with("\nThank you for using this program.\n")) << after;

  // A fresh directory, since the first run has consumed its work file.
  BbsDir quiet;
  quiet.caller_12("");
  r = quiet.run({"/rpub1", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  EXPECT_FALSE(has(r.out, "Press a key")) << r.out;
  EXPECT_FALSE(has(r.out, "Thank you")) << r.out;
}

TEST(Driver, ProgramCarriesTheColourSignatureOnce) {
  // The installer patches the colours after the first occurrence.
  const std::string program = read_file(program_path("vorplund"));
  const std::string signature = bytes({'V', 'P', 'L', 0xC7, 'c', 'o', 'l', 'o', 'u', 'r', 's', 0x1B, 0x5A, 0xA5, 0x3C, 0xC3});
  const auto at = program.find(signature);
  // Without a match, the next search's at + 1 would wrap to 0.
  ASSERT_NE(at, std::string::npos);
  // Starting one byte further on finds even an overlapping second copy.
  EXPECT_EQ(program.find(signature, at + 1), std::string::npos);
  EXPECT_EQ(program.substr(at + signature.size(), 2), bytes({1, 15}));
}

}  // namespace
}  // namespace vpltest
