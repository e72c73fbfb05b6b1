// Standard output that nobody reads any more: the BBS's batch file pipes
// the program's text into a logger that has already ended. Writing the
// screen text then fails, but the run's work is done or still to do either
// way: it must end with its own exit code, not be killed by the broken pipe.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "bbs_files.h"
#include "exit_codes.h"
#include "support.h"

namespace {

TEST(ClosedOutput, TheRunEndsWithItsOwnExitCode) {
  vpltest::TempDir dir;
  vpltest::write_run_files(dir.path(), 5, "CALLER #5\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 12\r\n",
                           vpltest::user_record("SYSOP", 0, 1) + vpltest::user_record("JOHN SMITH", 0, 300), "sfusers.dat");

  vpltest::ChildSetup closed;
  closed.closed_output = true;
  const vpltest::RunResult r = vpltest::run(vpltest::program_path("vorplund"), {"/rprv2"}, dir.path(), closed);

  EXPECT_NE(r.exit_code, 128 + SIGPIPE) << "killed by the broken pipe";
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  const std::string users = vpltest::read_file(dir.file("sfusers.dat"));
  EXPECT_EQ(static_cast<unsigned char>(users[315 + 116]), 302 & 0xFF);
}

}  // namespace
