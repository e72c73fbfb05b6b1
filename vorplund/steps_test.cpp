// The steps over the memory console, in a scratch directory: the screen
// rows they leave and the failures that only injected faults can produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "argv.h"
#include "banner.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "fixed_lock_out.h"
#include "log_reader.h"
#include "log_models.h"
#include "bbs_files.h"
#include "in_process_test.h"
#include "step_by_step.h"
#include "support.h"
#include "vorplund.h"

namespace {

using step_by_step::make_stats_file;
using step_by_step::read_callers_log;
using step_by_step::read_work_file;
using step_by_step::update_user_file;
using vpltest::screen_row;

// What the callers-log scan counted.
const CallerMessages& counted(const Vorplund& v) { return v.report.callers_log.messages; }

class Steps : public vpltest::InProcessTest {
 protected:
  static std::unique_ptr<FixedLockOut> make(std::vector<std::string> args, int16_t lock_out_answer = 0) {
    args.insert(args.begin(), "vorplund");
    vpltest::Argv argv(std::move(args));
    return std::make_unique<FixedLockOut>(argv.argc(), argv.dos_argv(), lock_out_answer);
  }

  // A run made with `args` that has shown the banner and read the work file.
  static std::unique_ptr<FixedLockOut> past_work_file(std::vector<std::string> args, int16_t lock_out_answer = 0) {
    auto v = make(std::move(args), lock_out_answer);
    show_banner();
    EXPECT_EQ(read_work_file(*v), exit_code::kDone);
    return v;
  }

  // A run made with `args` that has read the work file and the callers log.
  static std::unique_ptr<FixedLockOut> past_callers_log(std::vector<std::string> args) {
    auto v = make(std::move(args));
    EXPECT_EQ(read_work_file(*v), exit_code::kDone);
    EXPECT_EQ(read_callers_log(*v), exit_code::kDone);
    return v;
  }

  // A BBS directory: caller 12, JOHN SMITH as record 2 of 2.
  void write_bbs() {
    users_ = vpltest::user_record("JANE DOE", 10, 5, 1) + vpltest::user_record("JOHN SMITH", 20, 300, 2);
    vpltest::write_run_files(".", 12, vpltest::caller_12_log("PUBLIC MESSAGE IN AREA 4\r\nPRIVATE MAIL 2\r\n3 MESSAGES READ\r\n"),
                             users_);
  }

  std::string users_;
};

TEST_F(Steps, BannerShowsTheTitleInTheDefaultColours) {
  show_banner();
  EXPECT_EQ(screen_row(1), "Vorplund 1.1");
  EXPECT_FALSE(screen_row(2).empty());
  EXPECT_FALSE(screen_row(3).empty());
  EXPECT_EQ(screen_row(4), "");
  // White on blue, the whole screen.
  EXPECT_EQ(con::cell(1, 1).attr, 0x1F);
  EXPECT_EQ(con::cell(80, 25).attr, 0x1F);
}

TEST_F(Steps, ScreenRowsOfACreditRun) {
  write_bbs();
  auto v = past_work_file({"/rpub1", "/rprv2"});
  ASSERT_EQ(read_callers_log(*v), exit_code::kDone);
  EXPECT_EQ(screen_row(4), "Reading Temporary Work File...Done!");
  EXPECT_EQ(screen_row(5), "Reading Callers Log...Line # 00008... Done!");
  ASSERT_EQ(update_user_file(*v), exit_code::kDone);
  // Without a lock-out file the user-file line starts over on row 5, and
  // nothing of the longer callers-log line is left after it.
  EXPECT_EQ(screen_row(5), "Reading File Info...User # 00002...Done!");
  EXPECT_EQ(screen_row(6), "Checking User Security...Not Ignored Security Level");
  EXPECT_EQ(screen_row(7), "Converting...Modifying...Converting Back!");
  EXPECT_EQ(screen_row(8), "Writing User Data...Done!");
  EXPECT_EQ(v->calls, 0);
  // 1 public x 1 + 3 counted x 1 + 1 private x 2.
  EXPECT_EQ(vpltest::read_file("SFUSERS.DAT"), vpltest::with_balance(users_, 2, 306));
}

TEST_F(Steps, LockOutAnswerStandsOnRowSix) {
  write_bbs();
  vpltest::write_file("VPLOKOUT.DAT", "");
  auto v = past_work_file({"/rpub1"});
  ASSERT_EQ(read_callers_log(*v), exit_code::kDone);
  ASSERT_EQ(update_user_file(*v), exit_code::kDone);
  EXPECT_EQ(v->calls, 1);
  EXPECT_EQ(screen_row(5), "Reading Callers Log...Line # 00008... Done!");
  EXPECT_EQ(screen_row(6), "Checking Lock Out File...JOHN SMITH Is NOT Locked Out");
  EXPECT_EQ(screen_row(7), "Reading File Info...User # 00002...Done!");
  EXPECT_EQ(screen_row(8), "Checking User Security...Not Ignored Security Level");
}

TEST_F(Steps, LockedOutCallerEndsTheScan) {
  write_bbs();
  vpltest::write_file("VPLOKOUT.DAT", "");
  auto v = past_work_file({"/rpub1"}, 1);
  EXPECT_EQ(read_callers_log(*v), exit_code::kLockedOut);
  EXPECT_EQ(screen_row(5), "Reading Callers Log...Line # 00004");
  EXPECT_EQ(screen_row(6), "Checking Lock Out File...JOHN SMITH Is Locked Out");
  EXPECT_EQ(counted(*v).public_count, 0);
}

// A database that exists but gave no answer: its error stays the last word
// and the scan ends with the check's result, which ends the run before
// anything is credited.
TEST_F(Steps, ALockOutCheckWithoutAnAnswerEndsTheRun) {
  for (const int answer :
       {exit_code::kLockOutOpen, exit_code::kLockOutLock, exit_code::kLockOutUnlock, exit_code::kLockOutClose}) {
    write_bbs();
    vpltest::write_file("VPLOKOUT.DAT", "");
    auto v = past_work_file({"/rpub1"}, static_cast<int16_t>(answer));
    EXPECT_EQ(read_callers_log(*v), answer);
    EXPECT_EQ(screen_row(6), "Checking Lock Out File...");
    EXPECT_EQ(counted(*v).public_count, 0);
  }
}

TEST_F(Steps, StopOptionEndsTheScanWithoutDone) {
  write_bbs();
  auto v = past_work_file({"/r", "/rpub1"});
  ASSERT_EQ(read_callers_log(*v), exit_code::kDone);
  // Line 6 is the first public message line of the caller's block.
  EXPECT_EQ(screen_row(5), "Reading Callers Log...Line # 00005");
  EXPECT_EQ(counted(*v).public_count, 0);
}

// A block of several read buffers (tallied in parts on two threads, the
// next stretch read ahead meanwhile) counts what its lines count one by
// one, and shows its last line number; a read that fails on the way is
// still reported as such.
TEST_F(Steps, LongBlockCountsWhatItsLinesCount) {
  std::mt19937 random(41);
  std::string block = log_models::random_log(random, 3 * LogReader::kBufferSize + 5000);
  std::replace(block.begin(), block.end(), '\0', 'N');
  block = log_models::without_block_ends(block);
  write_bbs();
  const std::string head = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n";
  vpltest::write_file("callers.log", head + block);
  const BlockTally want = log_models::one_by_one(block, CountRules{});
  auto v = past_callers_log({});
  EXPECT_EQ(counted(*v).public_count, want.public_count);
  EXPECT_EQ(counted(*v).private_count, want.private_count);
  EXPECT_NE(con::memory_output().find("Line # " + std::to_string(want.pieces + 2) + "... Done!"), std::string::npos);

  vpltest::write_file("vorplund.tmp", vpltest::work_file(12));
  auto failing = make({});
  ASSERT_EQ(read_work_file(*failing), exit_code::kDone);
  // A read fault: the log read, not looked at in place.
  force_log_read(true);
  dosfile::inject_fault(false, 3, EIO);
  EXPECT_EQ(read_callers_log(*failing), exit_code::kCallersLogRead);
  force_log_read(false);
  EXPECT_NE(con::memory_output().find("\r\nError: Input/output error: Reading " + vpltest::shown_path("callers.log") + "!"),
            std::string::npos);
}

// The caller's block ends at the next marker line of any caller number,
// read as a line of its own, also across the read buffer's end; lines that
// only look like one are lines of the block. The progress line shows the
// block's last line.
TEST_F(Steps, BlockEndsAtTheNextMarkerLine) {
  const std::string head = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\r\n";
  const std::string next = "CALLER #13\r\n   JANE DOE called at 10:20\r\nPUBLIC MESSAGE IN AREA 5\r\n";
  const std::size_t buffer = LogReader::kBufferSize;
  struct Case {
    std::string what;
    std::string log;
    int public_count;
    long last_line;
    std::string name = "JOHN SMITH";
    int result = exit_code::kDone;
  };
  std::vector<Case> cases = {
      {"the last block of the log", head, 1, 3},
      {"another caller's block follows", head + next, 1, 3},
      {"the same caller number again", head + std::string(next).replace(8, 2, "12"), 1, 3},
      {"a marker line in small letters", head + "caller #7\r\nPUBLIC MESSAGE IN AREA 6\r\n", 1, 3},
      {"a marker line ended by a line feed alone", head + "CALLER #7\nPUBLIC MESSAGE IN AREA 6\r\n", 1, 3},
      {"marker-like lines inside the block",
       head + "PUBLIC MESSAGE TO CALLER #13 IN AREA 6\r\n  CALLER #13\r\nCALLER #13 \r\nCALLER #\r\n"
              "CALLER #-1\r\nCALLER #13\r\r\nPUBLIC MESSAGE IN AREA 7\r\n",
       3, 10},
      // A long line's second piece is text a caller may control.
      {"a long line's second piece", head + std::string(81, 'x') + "CALLER #13\r\nPUBLIC MESSAGE IN AREA 6\r\n", 2,
       6},
      // A block that names nobody is no block of the caller's.
      {"no name line before it", "CALLER #12\r\n" + next, 0, 1, "EMPTY", exit_code::kCallerNotFound},
  };
  // The next marker line from 12 bytes before the buffer's end (right
  // before it) to 1 byte after it (its first byte in the first buffer).
  for (std::size_t before : {12u, 11u, 5u, 1u, 0u}) {
    const std::size_t lines = (buffer - before - head.size() + 80) / 81;
    cases.push_back({"the next marker " + std::to_string(before) + " bytes before the buffer's end",
                     log_models::filler(buffer - before - head.size()) + head + next, 1, static_cast<long>(lines + 3)});
  }
  for (const Case& c : cases) {
    write_bbs();
    vpltest::write_file("callers.log", c.log);
    con::use_memory_console("");
    auto v = make({"/rpub1"});
    ASSERT_EQ(read_work_file(*v), exit_code::kDone);
    ASSERT_EQ(read_callers_log(*v), c.result) << c.what;
    EXPECT_EQ(counted(*v).public_count, c.public_count) << c.what;
    EXPECT_EQ(counted(*v).private_count, 0) << c.what;
    EXPECT_EQ(counted(*v).caller_name, c.name) << c.what;
    char shown[40];
    std::snprintf(shown, sizeof shown, "Line # %05ld... Done!", c.last_line);
    EXPECT_NE(con::memory_output().find(shown), std::string::npos) << c.what;
  }
}

TEST_F(Steps, WorkFileReadErrorKeepsTheFile) {
  vpltest::write_file("vorplund.tmp", vpltest::work_file(5));
  auto v = make({"/s"});
  dosfile::inject_fault(false, 1, EIO);
  EXPECT_EQ(read_work_file(*v), exit_code::kWorkFileRead);
  EXPECT_NE(con::memory_output().find("\r\nUnable To Read Temporary Work File: Input/output error"), std::string::npos);
  EXPECT_TRUE(vpltest::file_exists("vorplund.tmp"));
}

TEST_F(Steps, CallersLogReadErrorIs206) {
  write_bbs();
  auto v = make({});
  ASSERT_EQ(read_work_file(*v), exit_code::kDone);
  dosfile::inject_fault(false, 1, EIO);
  EXPECT_EQ(read_callers_log(*v), exit_code::kCallersLogRead);
  EXPECT_NE(con::memory_output().find("Line # 00000\r\nError: Input/output error: Reading " +
                                      vpltest::shown_path("callers.log") + "!"),
            std::string::npos);
}

TEST_F(Steps, UserFileReadErrorIs208AndChangesNothing) {
  write_bbs();
  auto v = past_callers_log({"/rpub1"});
  dosfile::inject_fault(false, 1, EIO);
  EXPECT_EQ(update_user_file(*v), exit_code::kUserFileRead);
  EXPECT_NE(con::memory_output().find("\r\nUnable To Read " + vpltest::shown_path("SFUSERS.DAT") + ": Input/output error"),
            std::string::npos);
  EXPECT_EQ(vpltest::read_file("SFUSERS.DAT"), users_);
}

// A large user file is looked through in place, a few thousand records at
// a time: the caller last of 5,000 gets the credit, and only its balance
// changes.
TEST_F(Steps, ALargeUserFileIsLookedThroughInPlace) {
  write_bbs();
  std::string users;
  for (int n = 1; n < 5000; ++n) users += vpltest::user_record("CALLER " + std::to_string(n), 10, 5, n);
  users += vpltest::user_record("JOHN SMITH", 20, 300, 2);
  vpltest::write_file("SFUSERS.DAT", users);
  auto v = past_callers_log({"/rpub1"});
  EXPECT_EQ(update_user_file(*v), exit_code::kDone);
  EXPECT_EQ(v->report.credit.user_number, 5000);
  // Four public messages at one credit each.
  EXPECT_EQ(vpltest::read_file("SFUSERS.DAT"), vpltest::with_balance(users, 5000, 304));
}

TEST_F(Steps, UserRecordWriteErrorIs210) {
  write_bbs();
  auto v = past_callers_log({"/rpub1"});
  dosfile::inject_fault(true, 1, ENOSPC);
  EXPECT_EQ(update_user_file(*v), exit_code::kUserFileWrite);
  EXPECT_NE(con::memory_output().find("Writing User Data...\r\nError: No space left on device: Writing JOHN SMITH"),
            std::string::npos);
}

TEST_F(Steps, StatisticsWriteErrorIsReported) {
  write_bbs();
  vpltest::make_dir(scratch_.file("DISPLAY"));
  auto v = past_callers_log({"/rpub1", "/s", "/dDISPLAY"});
  ASSERT_EQ(update_user_file(*v), exit_code::kDone);
  dosfile::inject_fault(true, 1, ENOSPC);
  EXPECT_EQ(make_stats_file(*v), exit_code::kStatsNotWritten);
  // The native path written, and the DOS path as given.
  EXPECT_NE(con::memory_output().find("\r\nError: No space left on device: Writing " +
                                      vpltest::shown_path("DISPLAY/2.BBS") + " (DISPLAY\\2.BBS)!"),
            std::string::npos)
      << con::memory_output();
}

TEST_F(Steps, ClosingScreens) {
  auto v = make({});
  con::textbackground(1);
  v->quit();
  EXPECT_EQ(screen_row(1), "Vorplund 1.1");
  EXPECT_EQ(screen_row(4), "Thank you for using this program.");
  EXPECT_EQ(con::cell(80, 25).attr, 0x0F);
  EXPECT_NE(con::memory_output().find("\r\nPress a key to continue. . ."), std::string::npos);

  con::use_memory_console("");
  auto quiet = make({"/q"});
  con::textbackground(1);
  con::cputs("left over");
  quiet->quit();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen_row(r), "") << "row " << r;
  EXPECT_EQ(con::cell(1, 1).attr, 0x0F);
}

}  // namespace
