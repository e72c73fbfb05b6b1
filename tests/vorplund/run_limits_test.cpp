// Runs that meet the limits of the account they run under: a work file it
// may not remove, and a file-size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

// A work file left behind would credit the caller again on the next run.
TEST(RunLimits, AWorkFileThatCannotBeRemovedIs219AndCreditsNothing) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 1\r\n");
  // The work file is the account's own (so that it may be made writable),
  // the directory is not writable for it; a run as root is the nobody
  // account, for which the permission bits hold.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(bbs.path("vorplund.tmp").c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod(bbs.root().c_str(), 0555), 0);
  ChildSetup as_bbs_account;
  as_bbs_account.unprivileged = true;
  const RunResult r = finish(start(program_path("vorplund"), {"/q", "/rpub5"}, bbs.root(), as_bbs_account));
  ::chmod(bbs.root().c_str(), 0700);
  EXPECT_EQ(r.exit_code, exit_code::kWorkFileKept) << r.out;
  EXPECT_TRUE(has(r.out, "Error: Permission denied: Removing Temporary Work File")) << r.out;
  EXPECT_FALSE(has(r.out, "Callers Log")) << r.out;
  EXPECT_TRUE(bbs.exists("vorplund.tmp"));
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), bbs.users), "");
}

// Sets or clears the append-only attribute; false where the file system
// or the account cannot.
bool set_append_only(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) ::close(fd);
  return done;
}

// A file-size limit below what the statistics screen needs: the credit is
// stored, the screen is not appended at all, and the run still ends with 0.
// A display file that cannot be cut back (append-only) is reported too.
TEST(RunLimits, AFileSizeLimitLeavesNoHalfScreen) {
  for (const bool append_only : {false, true}) {
    SCOPED_TRACE(append_only ? "append-only display file" : "display file");
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 1\r\n");
    const std::string display_before(1000, 'x');
    bbs.display_file(display_before);
    if (append_only && !set_append_only(bbs.path("DISPLAY/2.BBS"), true)) {
      std::cout << "no append-only attribute here; that case is skipped\n";
      continue;
    }
    ChildSetup limited;
    limited.file_size_limit = 2000;  // the user file is shorter; the screen's 1572 bytes do not fit
    const RunResult r =
        finish(start(program_path("vorplund"), {"/q", "/s", "/rpub5", "/dDISPLAY"}, bbs.root(), limited));
    if (append_only) set_append_only(bbs.path("DISPLAY/2.BBS"), false);
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_TRUE(has(r.out, "Error: File too large: Writing ")) << r.out;
    EXPECT_EQ(has(r.out, "Error: Operation not permitted: Cutting "), append_only) << r.out;
    if (!append_only) {
      EXPECT_EQ(bbs.read("DISPLAY/2.BBS"), display_before);
    }
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(bbs.users, 2, 305)), "");
  }
}

}  // namespace
}  // namespace vpltest
