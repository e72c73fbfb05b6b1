// BBS files that are not files: a named pipe planted under the name of a
// file the run reads or writes, or a link to a device that never runs dry.
// Nothing will ever be written into the pipe, and the device's bytes never
// end, so the run must not wait or read on for ever; it must end with the
// result the step gives for a file it cannot open or read (a callers log
// without the caller's block ends in 216; a lock-out database that cannot
// be opened ends in 212 and credits nobody). The run is bounded by a time
// limit so that a hang fails the test instead of stopping the suite.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exit_codes.h"
#include "lockout_fixture.h"
#include "run_invariants.h"
#include "bbs_files.h"
#include "support.h"

namespace {


struct Case {
  const char* file;
  std::set<int> exit_codes;
};

// Runs vorplund once for each case, with `plant` putting the hostile file
// in place of the case's file.
void run_with_planted(const std::vector<Case>& cases, const std::function<void(const std::string&)>& plant) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    vpltest::TempDir dir;
    vpltest::make_dir(dir.file("DISPLAY"));
    vpltest::write_run_files(dir.path(), 5, "CALLER #5\r\n   JOHN SMITH called at 10:15\r\n",
                             vpltest::user_record("JOHN SMITH", 0, 0), "sfusers.dat");
    const auto db = lockout_fixture::build({"SYSOP"});
    vpltest::write_file(dir.file("VPLOKOUT.DAT"), db.dat);
    vpltest::write_file(dir.file("VPLOKOUT.NDX"), db.ndx);
    std::remove(dir.file(c.file).c_str());
    plant(dir.file(c.file));
    const auto before = run_invariants::take(dir.path());

    vpltest::ChildSetup bounded;
    bounded.timeout_seconds = 10;
    const auto run = vpltest::run(vpltest::program_path("vorplund"), {"/q", "/s", "/dDISPLAY"}, dir.path(), bounded);
    EXPECT_NE(run.exit_code, 128 + SIGKILL) << "the run waited for data that never comes";
    EXPECT_EQ(c.exit_codes.count(run.exit_code), 1u) << "exit code " << run.exit_code << "\n" << run.out;
    EXPECT_EQ(run_invariants::breaches(before, run_invariants::take(dir.path()),
                                       run_invariants::work_file_read_for_exit(run.exit_code)),
              "");
  }
}

using namespace exit_code;

TEST(HostileFiles, ANamedPipeInPlaceOfAFileEndsTheRun) {
  run_with_planted({{"vorplund.tmp", {kWorkFileMissing, kWorkFileOpen, kWorkFileRead}},
                    {"callers.log", {kCallersLogOpen, kCallersLogSetUp, kCallersLogRead, kCallerNotFound}},
                    {"sfusers.dat", {kUserFileOpen, kUserFileRead}},
                    {"VPLOKOUT.DAT", {kLockOutOpen}},
                    {"VPLOKOUT.NDX", {kLockOutOpen}},
                    {"DISPLAY/1.BBS", {kDone}}},
                   [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); });
}

// The screen may go to a device; nothing is read from one.
TEST(HostileFiles, AnEndlessDeviceInPlaceOfAFileEndsTheRun) {
  run_with_planted({{"callers.log", {kCallersLogOpen}},
                    {"sfusers.dat", {kUserFileOpen}},
                    {"VPLOKOUT.DAT", {kLockOutOpen}},
                    {"VPLOKOUT.NDX", {kLockOutOpen}},
                    {"DISPLAY/1.BBS", {kDone}}},
                   [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); });
}

}  // namespace
