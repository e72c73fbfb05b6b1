// The Linux command line beside the DOS options: --help and --version of
// the three programs, vorplund --dry-run and --show. None of them may change
// a byte of the BBS directory; a dry run must foretell the real run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "argv.h"
#include "bbs_dir.h"
#include "exit_codes.h"
#include "run_invariants.h"

namespace vpltest {
namespace {

using run_invariants::Snapshot;

Snapshot snapshot(const BbsDir& bbs) { return run_invariants::take(bbs.root()); }

TEST(OwnOptions, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
  struct Case {
    std::string program;
    std::string arg;
    std::string starts;
  } cases[] = {
      {"vorplund", "--help", "Usage: vorplund"},
      {"vorplund", "-h", "Usage: vorplund"},
      {"vorplund", "--version", "vorplund 1."},
      {"vorplund-install", "--help", "Usage: vorplund-install"},
      {"vorplund-install", "--version", "vorplund-install 1."},
      {"lockout", "--help", "Usage: lockout"},
      {"lockout", "--version", "lockout 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arg);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    const Snapshot before = snapshot(bbs);
    // Among DOS options, as a sysop would type them; lockout takes its
    // options before its command.
    const std::vector<std::string> args =
        c.program == "lockout" ? std::vector<std::string>{c.arg} : std::vector<std::string>{"/rpub1", c.arg, "/q"};
    const RunResult r = run(program_path(c.program), args, bbs.root());
    EXPECT_EQ(r.exit_code, exit_code::kDone);
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n"));
    EXPECT_EQ(snapshot(bbs).files, before.files);
  }
}

TEST(OwnOptions, AnUnknownDoubleDashOptionIsRefusedBeforeAnyRun) {
  for (const std::string program : {"vorplund", "vorplund-install"}) {
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    const Snapshot before = snapshot(bbs);
    const RunResult r = run(program_path(program), {"--dryrun", "/rpub1", "/q"}, bbs.root());
    EXPECT_EQ(r.exit_code, 2) << program;
    EXPECT_EQ(snapshot(bbs).files, before.files) << program;
  }
}

// The balance line of a dry run's summary: {before, after}.
std::pair<int, int> foretold_balance(const std::string& out) {
  static const std::regex line("Balance: +([0-9]+) before, ([0-9]+) after");
  std::smatch m;
  if (!std::regex_search(out, m, line)) return {-1, -1};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST(OwnOptions, DryRunChangesNothingAndForetellsTheRealRun) {
  struct Case {
    std::string name;
    std::vector<std::string> options;
    int exit_code;
    int balance_after;  // -1: no balance line
  } cases[] = {
      {"credited", {"/s", "/rpub1.5", "/rprv2", "/dDISPLAY", "/q"}, exit_code::kDone, 302},
      {"zero rates", {"/s", "/dDISPLAY", "/q"}, exit_code::kDone, 300},
      {"exempt", {"/i20", "/rpub1", "/q"}, exit_code::kDone, 300},
      {"no work file", {"/rpub1", "/q"}, exit_code::kWorkFileMissing, -1},
      {"not in the user file", {"/rpub1", "/q"}, exit_code::kCallerNotFound, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    bbs.mkdir("DISPLAY");
    if (c.exit_code == exit_code::kWorkFileMissing) std::filesystem::remove(bbs.path("vorplund.tmp"));
    if (c.exit_code == exit_code::kCallerNotFound) bbs.write("SFUSERS.DAT", user_record("JANE DOE", 10, 5));
    const Snapshot before = snapshot(bbs);
    std::vector<std::string> dry = {"--dry-run"};
    dry.insert(dry.end(), c.options.begin(), c.options.end());
    const RunResult foretold = bbs.run(dry);
    EXPECT_EQ(snapshot(bbs).files, before.files) << foretold.out;
    EXPECT_EQ(foretold.exit_code, c.exit_code) << foretold.out;
    EXPECT_TRUE(has(foretold.out, "Exit code:    " + std::to_string(c.exit_code))) << foretold.out;

    const RunResult real = bbs.run(c.options);
    EXPECT_EQ(real.exit_code, c.exit_code) << real.out;
    const auto [was, will] = foretold_balance(foretold.out);
    if (c.balance_after < 0) {
      EXPECT_EQ(was, -1) << foretold.out;
      continue;
    }
    EXPECT_EQ(was, 300) << foretold.out;
    EXPECT_EQ(will, c.balance_after) << foretold.out;
    EXPECT_EQ(balance_of(bbs.read("SFUSERS.DAT"), 2), c.balance_after);
    EXPECT_EQ(has(foretold.out, "/DISPLAY/2.BBS (DISPLAY\\2.BBS)"),
              bbs.exists("DISPLAY/2.BBS"))
        << foretold.out;
  }
}

// Without options the real run shows its usage screen and ends with 99; a
// dry run without options must not make a run of every default instead.
TEST(OwnOptions, DryRunWithoutOptionsIsTheUsageScreenAsTheRealRun) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  const Snapshot before = snapshot(bbs);
  const RunResult dry = bbs.run({"--dry-run"});
  const RunResult real = bbs.run({});
  EXPECT_EQ(dry.exit_code, exit_code::kUsage) << dry.out;
  EXPECT_EQ(real.exit_code, exit_code::kUsage) << real.out;
  EXPECT_EQ(dry.out, real.out);
  EXPECT_EQ(snapshot(bbs).files, before.files);
}

// The work file and its directory as the account that runs vorplund (here
// nobody) may find them. The real run reads a file it may read as it is,
// the host's read-only one too, and adds the owner's read and write bits
// only to a file of its own that it may not read; in a sticky directory
// (such as /tmp) it may not remove another account's file (219). The dry run changes no mode and removes
// nothing, and must foretell the real run all the same; where it cannot read
// a file the real run would first make readable, it says so.
TEST(OwnOptions, DryRunForeseesWhatTheWorkFilesModeAndDirectoryDo) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the work file another owner than the run's";
  struct Case {
    std::string name;
    bool own;  // the work file is the run's account's, else root's
    mode_t mode;
    mode_t directory_mode;
    int exit_code;
    std::string foretold;  // the start of the dry run's last line, after its indent
  } cases[] = {
      {"another's, read only", false, 0644, 0777, exit_code::kDone, "Exit code:    0, as the real run's"},
      {"another's, unreadable", false, 0600, 0777, exit_code::kWorkFileOpen,
       "Exit code:    202, as the real run's"},
      {"another's, in a sticky directory", false, 0666, 01777, exit_code::kWorkFileKept,
       "Exit code:    219, as the real run's"},
      {"own, read only", true, 0444, 0777, exit_code::kDone, "Exit code:    0, as the real run's"},
      {"own, unreadable", true, 0200, 0777, exit_code::kDone,
       "Exit code:    202 here; the real run first makes the work file readable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    for (const char* name : {"callers.log", "SFUSERS.DAT"}) ::chmod(bbs.path(name).c_str(), 0666);
    if (c.own) {
      ASSERT_EQ(::chown(bbs.path("vorplund.tmp").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(bbs.path("vorplund.tmp").c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(bbs.root().c_str(), c.directory_mode), 0);
    ChildSetup as_bbs_account;
    as_bbs_account.unprivileged = true;
    const RunResult dry = run(program_path("vorplund"), {"--dry-run", "/q", "/rpub5"}, bbs.root(), as_bbs_account);
    const RunResult real = run(program_path("vorplund"), {"/q", "/rpub5"}, bbs.root(), as_bbs_account);
    ::chmod(bbs.root().c_str(), 0700);
    EXPECT_EQ(real.exit_code, c.exit_code) << real.out;
    EXPECT_TRUE(has(dry.out, "\n  " + c.foretold)) << dry.out;
  }
}

TEST(OwnOptions, DryRunSaysWhenTheScreenCouldNotBeWritten) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  const RunResult r = bbs.run({"--dry-run", "/s", "/rpub1", "/dNOPE", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  EXPECT_TRUE(has(r.out, "/NOPE/2.BBS (NOPE\\2.BBS) could not be written: No such file or directory")) << r.out;
  // A directory name longer than the system takes.
  const RunResult long_dir = bbs.run({"--dry-run", "/s", "/rpub1", "/d" + std::string(300, 'D'), "/q"});
  EXPECT_EQ(long_dir.exit_code, exit_code::kDone);
  EXPECT_TRUE(has(long_dir.out, "DD\\2.BBS) could not be written: File name too long")) << long_dir.out;
}

TEST(OwnOptions, ShowGivesTheScreenAsTheCallerSeesIt) {
  BbsDir bbs;
  bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
  ASSERT_EQ(bbs.run({"/s", "/rpub1", "/q"}).exit_code, exit_code::kDone);
  bbs.write("2.BBS", bbs.read("2.BBS") + "\x03J\x1b[2JOE\x07\r\n");  // a control byte of another's text
  const Snapshot before = snapshot(bbs);
  const RunResult r = bbs.run({"--show", "2.bbs"});
  EXPECT_EQ(r.exit_code, exit_code::kDone);
  EXPECT_TRUE(has(r.out, "\n├┤ HI JOHN SMITH ")) << r.out;
  EXPECT_TRUE(has(r.out, "\n┴┴┴┴")) << r.out;
  // The clear takes effect: the screen it cleared was shown, then the rest.
  EXPECT_TRUE(r.out.ends_with("\nJ\nOE\n")) << r.out;
  for (const char control : {'\r', '\0', '\x03', '\x05', '\x07', '\x10', '\x1b'})
    EXPECT_EQ(r.out.find(control), std::string::npos) << static_cast<int>(control);
  EXPECT_EQ(snapshot(bbs).files, before.files);

  const RunResult missing = bbs.run({"--show", "9.BBS"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.out, "");
}

// The peak resident size in KiB of `program` run with `args`, its output
// thrown away; -1 when it could not be run or did not end with 0. Spawned,
// not forked as the kit's runner does: a forked child would count the test
// process's own pages as its peak.
long peak_kib_of_clean_run(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  Argv argv(std::move(args));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.argv(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  if (spawned != 0 || ::wait4(pid, &status, 0, &usage) != pid) return -1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// A huge display file (here 64 MiB of zero bytes, which show as nothing) is
// shown a buffer at a time: the program never holds the file in memory.
TEST(OwnOptions, ShowTakesLittleMemoryWhateverTheFileSize) {
  TempDir dir;
  const std::string huge = dir.file("HUGE.BBS");
  write_file(huge, "");
  std::filesystem::resize_file(huge, 64u << 20);
  const long kib = peak_kib_of_clean_run(program_path("vorplund"), {"--show", huge});
  EXPECT_GT(kib, 0);
  EXPECT_LT(kib, 40 * 1024);
}

}  // namespace
}  // namespace vpltest
