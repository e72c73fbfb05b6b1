// A display file that is a link to /dev/full: a screen is only ever
// appended to a regular file, so the device is refused at the open (a full
// disk itself is the file-size limit's case, run_limits_test). The credits
// are already stored by then, so the run still ends with 0, but the sysop
// is told that the screen was not written and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exit_codes.h"
#include "run_invariants.h"
#include "bbs_files.h"
#include "support.h"

namespace {


TEST(FullDisk, StatisticsScreenOnADeviceIsRefusedAndTheRunSucceeds) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  vpltest::TempDir dir;
  vpltest::make_dir(dir.file("DISPLAY"));
  std::filesystem::create_symlink("/dev/full", dir.file("DISPLAY/2.BBS"));
  vpltest::write_run_files(dir.path(), 5, "CALLER #5\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 12\r\n",
                           vpltest::user_record("SYSOP", 0, 1) + vpltest::user_record("JOHN SMITH", 0, 300), "sfusers.dat");
  const auto before = run_invariants::take(dir.path());

  const auto run = vpltest::run(vpltest::program_path("vorplund"), {"/s", "/q", "/rprv2", "/dDISPLAY"}, dir.path());

  EXPECT_EQ(run.exit_code, exit_code::kDone);
  EXPECT_NE(run.out.find("DISPLAY/2.BBS is a device, not a regular file"), std::string::npos) << run.out;
  EXPECT_EQ(run_invariants::breaches(before, run_invariants::take(dir.path()), true), "");
  const std::string users = vpltest::read_file(dir.file("sfusers.dat"));
  EXPECT_EQ(static_cast<unsigned char>(users[315 + 116]), 302 & 0xFF) << "the credits are stored before the screen";
}

}  // namespace
