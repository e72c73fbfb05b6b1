// Read and write failures and short transfers from the file layer at every
// call site of the work-file, callers-log, user-file and statistics steps.
//
// The number of calls a step makes is measured, not assumed, so a new call
// site is covered the day it appears. A failing call must give the step's
// documented result and message and leave the BBS files as the run
// invariants allow; a short read must change nothing at all, except for the
// work file, whose one read takes the bytes it gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "argv.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "record_lock.h"
#include "run_invariants.h"
#include "bbs_files.h"
#include "call_counter.h"
#include "in_process_test.h"
#include "log_reader.h"
#include "step_by_step.h"
#include "support.h"
#include "vorplund.h"

namespace {
// Makes the next large nothrow array allocation fail: the callers log's
// and the user file's read buffers are the only ones of that size.
bool fail_next_read_buffer = false;
constexpr std::size_t kReadBufferAtLeast = 64 * 1024;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (fail_next_read_buffer && size >= kReadBufferAtLeast) {
    fail_next_read_buffer = false;
    return nullptr;
  }
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

enum Step { kWorkFile, kCallersLog, kUserFile, kStatistics };
const char* const kStepNames[] = {"Read_Tmp_File", "Read_Caller_File", "Update_User_File", "Make_Stats_File"};

int16_t run_step(Vorplund& v, Step step) {
  switch (step) {
    case kWorkFile: return step_by_step::read_work_file(v);
    case kCallersLog: return step_by_step::read_callers_log(v);
    case kUserFile: return step_by_step::update_user_file(v);
    case kStatistics: return step_by_step::make_stats_file(v);
  }
  return -1;
}


// The caller's block sits after another caller's and its lines are long
// enough that a short read splits one of them.
const std::string kLogBytes =
    "CALLER #36\r\n   MARY JONES called at 09:00\r\nPUBLIC MESSAGE IN AREA 2\r\n"
    "CALLER #70000\r\n   JOHN SMITH called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\r\n"
    "public message to all in area 17\r\nPRIVATE MAIL 12\r\n3 MESSAGES READ\r\n";
const std::string kUserBytes = vpltest::user_record("SYSOP", 10, 5) + vpltest::user_record("MARY JONES", 10, 7) + vpltest::user_record("JOHN SMITH", 10, 300) +
                              vpltest::user_record("ZED", 10, 9);
const std::string kDisplayFile = "DISPLAY/3.BBS";
constexpr std::size_t kBalanceAt = 2 * vpltest::kUserRecordSize + vpltest::kBalanceOffset;  // JOHN SMITH's

// What a step left behind.
struct Outcome {
  int result = -1;
  int32_t caller_number = 0, public_count = 0, private_count = 0;
  std::string caller_name, user_file, display_file, screen;
  bool work_file_left = false;
};

struct Fault {
  bool on_write;
  long nth;
  int error_number;  // 0: a short transfer of short_count bytes
  size_t short_count;
};

class StepFaults : public vpltest::InProcessTest {
 protected:

  void lay_out_files() {
    std::error_code ec;
    std::filesystem::remove_all("DISPLAY", ec);
    vpltest::make_dir("DISPLAY");
    vpltest::write_run_files(".", 70000, kLogBytes, kUserBytes, "sfusers.dat");
  }

  // A fresh object for the run's options, with the steps before `step`
  // done cleanly on freshly laid-out files.
  std::unique_ptr<Vorplund> ready_for(Step step) {
    lay_out_files();
    vpltest::Argv argv({"vorplund", "/s", "/rpub1", "/rprv2", "/dDISPLAY"});
    auto v = std::make_unique<Vorplund>(parse_options(argv.argc(), argv.dos_argv()));
    for (int earlier = kWorkFile; earlier < step; ++earlier)
      EXPECT_EQ(run_step(*v, static_cast<Step>(earlier)), 0) << kStepNames[earlier] << " before the fault";
    con::use_memory_console("");
    return v;
  }

  // Runs `step` with `fault` armed (when given) and checks the run
  // invariants against the files as the step found them.
  Outcome run(Step step, const Fault* fault) {
    auto v = ready_for(step);
    const auto before = run_invariants::take(".");
    if (fault != nullptr) dosfile::inject_fault(fault->on_write, fault->nth, fault->error_number, fault->short_count);
    Outcome out;
    out.result = run_step(*v, step);
    dosfile::clear_faults();
    out.screen = con::memory_output();
    out.caller_number = v->report.work_file.caller_number.value_or(0);
    const CallerMessages& counted = v->report.callers_log.messages;
    out.public_count = counted.public_count;
    out.private_count = counted.private_count;
    out.caller_name = counted.caller_name;
    out.user_file = vpltest::read_file("sfusers.dat");
    out.display_file = vpltest::read_file(kDisplayFile);
    out.work_file_left = vpltest::file_exists("vorplund.tmp");
    const bool work_file_read = step != kWorkFile || out.result == 0;
    EXPECT_EQ(run_invariants::breaches(before, run_invariants::take("."), work_file_read), "")
        << kStepNames[step];
    return out;
  }

  // How many reads (or writes) `step` sends to the file layer.
  long count_calls(Step step, bool on_write) {
    auto v = ready_for(step);
    return fault_tests::count_file_calls(on_write, [&] { run_step(*v, step); });
  }
};

TEST_F(StepFaults, StepsReadAndWriteOnlyWhereTheyShould) {
  EXPECT_EQ(count_calls(kWorkFile, false), 2);  // its bytes, then the end of the file
  EXPECT_EQ(count_calls(kWorkFile, true), 0);
  EXPECT_GE(count_calls(kCallersLog, false), 1);
  EXPECT_EQ(count_calls(kCallersLog, true), 0);
  EXPECT_GE(count_calls(kUserFile, false), 1);
  EXPECT_EQ(count_calls(kUserFile, true), 1);
  EXPECT_EQ(count_calls(kStatistics, false), 0);
  EXPECT_GE(count_calls(kStatistics, true), 1);
}

// The update writes the balance alone: a write that can take no more than
// two bytes still stores the credit (a whole record written back would fail).
TEST_F(StepFaults, TheUserFileGetsOneTwoByteWrite) {
  const Outcome clean = run(kUserFile, nullptr);
  ASSERT_EQ(clean.result, 0);
  const Fault two_bytes{true, 1, 0, 2};
  const Outcome out = run(kUserFile, &two_bytes);
  EXPECT_EQ(out.result, 0) << out.screen;
  EXPECT_EQ(out.user_file, clean.user_file);
}

// The lock request on a file system that refuses OFD locks (EINVAL) or
// takes no locks at all (ENOLCK), while this process holds an OFD lock on
// the caller's record as the host would. A classic lock conflicts with it;
// no lock at all is said on the screen and the update goes on.
TEST_F(StepFaults, LockRequestsTheFileSystemRefuses) {
  struct Case {
    int error_number;
    int result;
    std::string message;
  };
  const Case cases[] = {
      {EINVAL, exit_code::kRecordLocked, "\r\nError: User record is locked by another program"},
      {ENOLCK, 0,
       "\r\nWarning: No locks available: Updating " + vpltest::shown_path("sfusers.dat") + " Without A Record Lock"},
  };
  setenv("VORPLUND_LOCK_WAIT", "0", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(dosfile::error_text(c.error_number));
    auto v = ready_for(kUserFile);
    const int host = ::open("sfusers.dat", O_RDWR);
    struct flock record = {};
    record.l_type = F_WRLCK;
    record.l_whence = SEEK_SET;
    record.l_start = 2 * 315;
    record.l_len = 315;
    ASSERT_EQ(::fcntl(host, F_OFD_SETLK, &record), 0);
    dosfile::inject_lock_fault(1, c.error_number);
    EXPECT_EQ(run_step(*v, kUserFile), c.result);
    ::close(host);
    EXPECT_NE(con::memory_output().find(c.message), std::string::npos) << con::memory_output();
    EXPECT_EQ(vpltest::read_file("sfusers.dat") != kUserBytes, c.result == 0);
  }
  unsetenv("VORPLUND_LOCK_WAIT");
}

struct FailureCase {
  Step step;
  bool on_write;
  int result;
  // The message, with %s where the error text goes.
  std::string message;
};

std::string with_error(std::string message, int error_number) {
  return message.replace(message.find("%s"), 2, dosfile::error_text(error_number));
}

// A read fails outright. A write fails outright, or after a part of its
// bytes (the file layer writes all or reports the failure, ENOSPC when the
// file took less than it was given).
TEST_F(StepFaults, EveryFailingCallGivesTheStepsResultAndMessage) {
  const Outcome clean_user = run(kUserFile, nullptr);
  ASSERT_EQ(clean_user.result, 0);
  ASSERT_NE(clean_user.user_file, kUserBytes) << "the fixture must credit the caller";
  const FailureCase cases[] = {
      {kWorkFile, false, exit_code::kWorkFileRead, "\r\nUnable To Read Temporary Work File: %s"},
      {kCallersLog, false, exit_code::kCallersLogRead, "\r\nError: %s: Reading " + vpltest::shown_path("callers.log") + "!"},
      {kUserFile, false, exit_code::kUserFileRead, "\r\nUnable To Read " + vpltest::shown_path("sfusers.dat") + ": %s"},
      {kUserFile, true, exit_code::kUserFileWrite, "\r\nError: %s: Writing JOHN SMITH"},
      // The statistics file's write failure is the program's own message.
      {kStatistics, true, exit_code::kStatsNotWritten, "\r\nError: %s: Writing " + vpltest::shown_path(kDisplayFile) + " (DISPLAY\\3.BBS)!"},
  };
  for (const FailureCase& c : cases) {
    const long calls = count_calls(c.step, c.on_write);
    ASSERT_GE(calls, 1) << kStepNames[c.step];
    std::vector<Fault> faults;
    for (long n = 1; n <= calls; ++n) {
      faults.push_back({c.on_write, n, EIO, 0});
      if (c.on_write) {
        faults.push_back({c.on_write, n, 0, 0});
        faults.push_back({c.on_write, n, 0, 1});
      }
    }
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(kStepNames[c.step]) + (c.on_write ? " write " : " read ") + std::to_string(fault.nth) +
                   (fault.error_number ? " failing" : " cut to " + std::to_string(fault.short_count) + " bytes"));
      const Outcome out = run(c.step, &fault);
      EXPECT_EQ(out.result, c.result);
      const std::string message = with_error(c.message, fault.error_number ? fault.error_number : ENOSPC);
      EXPECT_NE(out.screen.find(message), std::string::npos) << out.screen;
      if (c.step == kWorkFile) {
        EXPECT_TRUE(out.work_file_left);
      }
      // Only the balance is written: a write cut short leaves at most its
      // low byte stored.
      if (c.step == kUserFile) {
        std::string unchanged = out.user_file;
        if (unchanged.size() > kBalanceAt) unchanged[kBalanceAt] = kUserBytes[kBalanceAt];
        EXPECT_EQ(unchanged, kUserBytes);
      }
      // The screen is appended whole or not at all.
      if (c.step == kStatistics) {
        EXPECT_EQ(out.display_file, "");
      }
    }
  }
}

// The user file cannot be positioned at the caller's record: nothing is
// written.
TEST_F(StepFaults, FailingSeekToTheRecordIs209) {
  const Outcome clean = run(kUserFile, nullptr);
  ASSERT_EQ(clean.result, 0);
  auto v = ready_for(kUserFile);
  const auto before = run_invariants::take(".");
  dosfile::inject_seek_fault(1, EIO);
  EXPECT_EQ(run_step(*v, kUserFile), exit_code::kUserFileSeek);
  dosfile::clear_faults();
  EXPECT_NE(con::memory_output().find(with_error("\r\nError: %s: Scanning To JOHN SMITH", EIO)), std::string::npos)
      << con::memory_output();
  EXPECT_EQ(vpltest::read_file("sfusers.dat"), kUserBytes);
  EXPECT_EQ(run_invariants::breaches(before, run_invariants::take("."), true), "");
}

TEST_F(StepFaults, ShortReadsChangeNothing) {
  for (Step step : {kCallersLog, kUserFile}) {
    const Outcome clean = run(step, nullptr);
    ASSERT_EQ(clean.result, 0) << kStepNames[step];
    const long calls = count_calls(step, false);
    for (long n = 1; n <= calls; ++n)
      for (size_t count : {size_t{1}, size_t{50}, size_t{400}}) {
        SCOPED_TRACE(std::string(kStepNames[step]) + " read " + std::to_string(n) + " cut to " + std::to_string(count) +
                     " bytes");
        const Fault fault{false, n, 0, count};
        const Outcome out = run(step, &fault);
        EXPECT_EQ(out.result, clean.result);
        EXPECT_EQ(out.caller_name, clean.caller_name);
        EXPECT_EQ(out.public_count, clean.public_count);
        EXPECT_EQ(out.private_count, clean.private_count);
        EXPECT_EQ(out.user_file, clean.user_file);
      }
  }
}

// No memory for a read buffer: the callers log cannot be set up for
// reading (205), the user file cannot be read (208). A small log is
// looked at in place, without a buffer, unless it is read.
TEST_F(StepFaults, NoMemoryForAReadBuffer) {
  const std::string no_memory = dosfile::error_text(ENOMEM);
  const FailureCase cases[] = {
      {kCallersLog, false, exit_code::kCallersLogSetUp, "\r\nError: %s: In Converting " + vpltest::shown_path("callers.log") + "!"},
      {kUserFile, false, exit_code::kUserFileRead, "\r\nUnable To Read " + vpltest::shown_path("sfusers.dat") + ": %s"},
  };
  for (const FailureCase& c : cases) {
    auto v = ready_for(c.step);
    force_log_read(true);
    fail_next_read_buffer = true;
    EXPECT_EQ(run_step(*v, c.step), c.result) << kStepNames[c.step];
    force_log_read(false);
    EXPECT_FALSE(fail_next_read_buffer) << kStepNames[c.step] << " allocated no read buffer";
    fail_next_read_buffer = false;
    EXPECT_NE(con::memory_output().find(with_error(c.message, ENOMEM)), std::string::npos) << con::memory_output();
  }
  EXPECT_EQ(vpltest::read_file("sfusers.dat"), kUserBytes);
}

// A read that gives fewer bytes than the file holds is read on from: the
// work file's own size decides whether it holds a caller number.
TEST_F(StepFaults, AShortWorkFileReadIsReadOn) {
  for (size_t count : {size_t{1}, size_t{2}, size_t{3}}) {
    const Fault fault{false, 1, 0, count};
    const Outcome out = run(kWorkFile, &fault);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.caller_number, 70000) << count << " bytes";
    EXPECT_FALSE(out.work_file_left);
  }
}

}  // namespace
