// Whole credit runs: what is counted, what the user file and the display
// file hold afterwards, and the step failures of the run.
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

// The lines of a display file, split at CR LF.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_mon + 1) + "/" + std::to_string(local.tm_mday) + "/" +
         std::to_string(local.tm_year + 1900);
}

// A text line of the screen: border pairs round 72 characters, `value`
// from position 62.
std::string value_line(const std::string& label, const std::string& value) {
  std::string text = label + " " + value;
  return "\xC3\xB4" + text + std::string(72 - text.size(), ' ') + "\xC3\xB4";
}

const std::string kBlock =
    "PUBLIC MESSAGE IN AREA 4\r\n"
    "public message in area 5\r\n"    // upper-cased before the tests
    "PUBLIC MESSAGE IN AREA 9\r\n"    // excluded below
    "PRIVATE MAIL 2\r\n"
    "NON-PUBLIC MAIL IN AREA 3\r\n"
    "2 MESSAGES READ\r\n"
    "UPLOADED FILE.ZIP 7\r\n"
    "CALLER #13\r\n   SOMEBODY ELSE called\r\n"  // the next caller's block: the caller's ends here
    "PUBLIC MESSAGE IN AREA 6\r\n";

TEST(CreditRun, CreditsTheCallerAndLeavesTheStatisticsScreen) {
  BbsDir bbs;
  bbs.caller_12(kBlock);
  bbs.mkdir("DISPLAY");
  RunResult r = bbs.run({"/s", "/rpub0.5", "/rprv2", "/e9", "/dDISPLAY", "/q"});
  ASSERT_EQ(r.exit_code, exit_code::kDone) << r.out;
  // Public: 4, 5 and the count line's 2 = 4 x 0.5 = 2; private 2 x 2 = 4.
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, 306)), "");
  const std::string screen = bbs.read("DISPLAY/2.BBS");
  ASSERT_EQ(screen.size(), 1572u);
  std::vector<std::string> l = crlf_lines(screen);
  ASSERT_EQ(l.size(), 23u);
  EXPECT_EQ(l[0], bytes({3, 7, 7, 5, 0x10}));
  EXPECT_EQ(l[4], "\xC3\xB4 HI JOHN SMITH" + std::string(58, ' ') + "\xC3\xB4");
  EXPECT_EQ(l[6], value_line(" You last called on.......................................", today()));
  EXPECT_EQ(l[8], value_line(" Number of public messages you left were..................", "4"));
  EXPECT_EQ(l[9], value_line(" Credits per public message...............................", "0.5"));
  EXPECT_EQ(l[10], value_line(" Your total credits for public messages are...............", "2"));
  EXPECT_EQ(l[12], value_line(" Number of private messages you left were.................", "2"));
  EXPECT_EQ(l[13], value_line(" Credits per private message..............................", "2"));
  EXPECT_EQ(l[14], value_line(" Your total credits for private messages are..............", "4"));
  EXPECT_EQ(l[16], value_line(" Your # of uploads received for your total credits is.....", "6"));
  EXPECT_EQ(l[21], bytes({5, 0x10}));
  EXPECT_EQ(l[22], std::string(1, '\0'));
  EXPECT_TRUE(has(r.out, "\nWriting Statistics Message To User...Done!")) << r.out;
}

TEST(CreditRun, NoBeepScreenIsAppendedToTheDisplayFile) {
  BbsDir bbs;
  bbs.caller_12(kBlock);
  bbs.mkdir("display");
  bbs.write("display/2.bbs", "OLD");  // found whatever the letter case
  RunResult r = bbs.run({"/s", "/nobeep", "/rpub1", "/dDISPLAY\\", "/q"});
  ASSERT_EQ(r.exit_code, exit_code::kDone) << r.out;
  const std::string file = bbs.read("display/2.bbs");
  ASSERT_EQ(file.size(), 3u + 1574u);
  EXPECT_EQ(file.substr(0, 12), "OLD" + bytes({3, 0x0D, 0x0A, 0x0D, 0x0A, 5, 0x10, 0x0D, 0x0A}));
  EXPECT_EQ(file.substr(file.size() - 5), bytes({5, 0x10, 0x0D, 0x0A, 0}));
}

TEST(CreditRun, WhatCountsUnderTheOptions) {
  // Each case: the options and the new balance of JOHN SMITH (300 before),
  // with one credit per message of either kind.
  const struct {
    std::vector<std::string> options;
    int balance;
  } cases[] = {
      {{}, 308},                   // 4 public + 2 counted + 2 private
      {{"/p"}, 306},               // public only
      {{"/pr"}, 302},              // private only; count lines dropped
      {{"/pr", "/m"}, 304},        // count lines go to private
      {{"/m"}, 306},               // ... and without "/pr" nowhere
      {{"/l"}, 306},               // no count lines
      {{"/r"}, 301},               // the first PUBLIC MESSAGE line ends the scan after NON-PUBLIC
      {{"/e4", "/e2", "/e3"}, 305},
      {{"/i20"}, 300},             // JOHN SMITH's level is exempt
      {{"/i21"}, 308},
  };
  const std::string block =
      "NON-PUBLIC MAIL IN AREA 3\r\n"
      "PUBLIC MESSAGE IN AREA 4\r\n"
      "PUBLIC MESSAGE IN AREA 5\r\n"
      "PRIVATE MAIL 2\r\n"
      "2 MESSAGES READ\r\n"
      "PUBLIC NOTE 6\r\n"
      "PUBLIC NOTE 7\r\n";
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.caller_12(block);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"/rpub1", "/rprv1", "/q"});
    RunResult r = bbs.run(args);
    std::string joined;
    for (const auto& a : c.options) joined += a + " ";
    EXPECT_EQ(r.exit_code, exit_code::kDone) << joined << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, c.balance)), "") << joined;
  }
}

TEST(CreditRun, NoScreenForExemptOrCreditlessCallers) {
  const struct {
    std::vector<std::string> options;
    bool written;
  } cases[] = {
      {{"/i20"}, false},
      {{"/i20", "/z"}, false},
      {{"/z"}, false},            // rates 0: no credits
      {{"/z", "/rpub0.049"}, true},  // 10 x 0.049 is not 0, though it adds nothing
      {{}, true},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.caller_12("10 MESSAGES\r\n");
    bbs.mkdir("D");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"/s", "/dD", "/q"});
    RunResult r = bbs.run(args);
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_EQ(bbs.exists("D/2.BBS"), c.written) << r.out;
    EXPECT_EQ(has(r.out, "Writing Statistics Message"), c.written) << r.out;
  }
}

TEST(CreditRun, NameLineWithoutFurtherTextNamesTheCaller) {
  // The following message line must neither become the name nor go
  // uncounted.
  BbsDir bbs;
  bbs.write("vorplund.tmp", work_file(5));
  bbs.write("callers.log", "CALLER #5\r\n   SYSOP\r\nPUBLIC MESSAGE IN AREA 4\r\nPRIVATE MAIL 2\r\n");
  const std::string users = user_record("PUBLIC", 1, 0) + user_record("SYSOP", 255, 40);
  bbs.write("SFUSERS.DAT", users);
  RunResult r = bbs.run({"/rpub1", "/rprv1", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 2, 42)), "");
}

// The message names the native path tried, then the DOS path as given.
TEST(CreditRun, StatisticsFileFailuresKeepExitCodeZero) {
  for (const std::string dir : {"NOPE", "C:\\SF\\NOPE"}) {
    SCOPED_TRACE(dir);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    bbs.mkdir("sf");
    RunResult r = bbs.run({"/s", "/rpub1", "/d" + dir, "/q"}, {{"DOSDRIVE_C", bbs.root()}});
    EXPECT_EQ(r.exit_code, exit_code::kDone);
    const std::string native = bbs.shown(dir == "NOPE" ? "NOPE/2.BBS" : "sf/NOPE/2.BBS");
    EXPECT_TRUE(has(r.out, "\nError: No such file or directory: In Opening " + native + " (" + dir + "\\2.BBS)!"))
        << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, 301)), "");
  }
  RunResult r;

  BbsDir long_dir;
  long_dir.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  const std::string dir(300, 'd');  // longer than a name the system takes
  r = long_dir.run({"/s", "/rpub1", "/d" + dir, "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  EXPECT_TRUE(has(r.out, "\nError: File name too long: In Opening " + long_dir.shown(dir + "/2.BBS") + " (" + dir +
                            "\\2.BBS)!"))
      << r.out;
}

// No "/d", an empty one, and a directory from the root of the BBS's drive:
// never the root of the file system.
TEST(CreditRun, WhereTheStatisticsScreenGoes) {
  struct Case {
    std::vector<std::string> args;
    bool drive_c;  // DOSDRIVE_C maps the BBS directory
    std::string written;
  };
  const Case cases[] = {
      {{"/s", "/q"}, false, "2.BBS"},
      {{"/s", "/d", "/q"}, false, "2.BBS"},
      {{"/s", "/d\\DISPLAY", "/q"}, true, "display/2.BBS"},
      {{"/s", "/dC:\\DISPLAY\\", "/q"}, true, "display/2.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    BbsDir bbs;
    bbs.caller_12("");
    bbs.mkdir("display");
    EnvList env = {{"DOSDRIVE_C", c.drive_c ? bbs.root() : ""}};
    RunResult r = bbs.run(c.args, env);
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_EQ(bbs.read(c.written).size(), 1572u) << r.out;
  }
}

// A file of the run that cannot be opened or read: the code, and the
// message naming the file as opened (`before`, the path, `after`).
struct FileFailure {
  const char* what;
  std::function<void(BbsDir&)> damage;
  int exit_code;
  std::string before, file, after;
  bool user_file_kept = false;  // checked where it can be read afterwards
};

void expect_failures(const std::vector<FileFailure>& cases) {
  for (const FileFailure& c : cases) {
    BbsDir bbs;
    bbs.caller_12("");
    c.damage(bbs);
    const RunResult r = bbs.run({"/rpub1"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_TRUE(has(r.out, c.before + bbs.shown(c.file) + c.after)) << c.what << "\n" << r.out;
    if (c.user_file_kept) {
      EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), bbs.users), "") << c.what;
    }
  }
}

TEST(CreditRun, UserFileFailures) {
  std::vector<FileFailure> cases = {
      {"missing", [](BbsDir& bbs) { std::filesystem::remove(bbs.path("SFUSERS.DAT")); }, exit_code::kUserFileOpen,
       "\nError: No such file or directory: In Opening ", "sfusers.dat", "!"},
      // The host's file in memory fails to read.
      {"unreadable", [](BbsDir& bbs) { bbs.replace_with_link("SFUSERS.DAT", "/proc/self/mem"); }, exit_code::kUserFileRead,
       "\nUnable To Read ", "SFUSERS.DAT", ": Input/output error"},
  };
  if (geteuid() != 0) {  // permissions do not stop root
    cases.push_back({"read-only", [](BbsDir& bbs) { ASSERT_EQ(chmod(bbs.path("SFUSERS.DAT").c_str(), 0444), 0); }, exit_code::kUserFileOpen,
                     "\nError: Permission denied: In Opening ", "SFUSERS.DAT", "!"});
  }
  expect_failures(cases);

  BbsDir unknown;
  unknown.caller_12("");
  unknown.write("SFUSERS.DAT", user_record("john smith", 1, 1) + user_record("JOHN SMITH ", 1, 1));
  const RunResult r = unknown.run({"/rpub1", "/s"});
  EXPECT_EQ(r.exit_code, exit_code::kCallerNotFound);
  EXPECT_TRUE(has(r.out, "User # 00002...")) << r.out;
  EXPECT_TRUE(has(r.out, "\nEnd Of File User JOHN SMITH Not Found!!")) << r.out;
  EXPECT_FALSE(has(r.out, "Press a key"));
}

TEST(CreditRun, CallersLogFailures) {
  expect_failures({
      {"a directory",
       [](BbsDir& bbs) {
         std::filesystem::remove(bbs.path("callers.log"));
         bbs.mkdir("CALLERS.LOG");
       },
       exit_code::kCallersLogOpen, "\nError: Is a directory: In Opening ", "CALLERS.LOG", "!"},
      {"unreadable", [](BbsDir& bbs) { bbs.replace_with_link("callers.log", "/proc/self/mem"); }, exit_code::kCallersLogRead,
       "Line # 00000\nError: Input/output error: Reading ", "callers.log", "!", true},
  });
}

TEST(CreditRun, StopOptionLeavesTheLinesAfterThePublicMessageLine) {
  BbsDir bbs;
  bbs.caller_12("NON-PUBLIC MAIL 1\r\nPUBLIC MESSAGE IN AREA 4\r\nNON-PUBLIC MAIL 2\r\n");
  RunResult r = bbs.run({"/r", "/rprv1", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, 301)), "");
}

}  // namespace
}  // namespace vpltest
