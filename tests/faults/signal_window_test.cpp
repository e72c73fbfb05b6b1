// Each signal that ends a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT), sent at
// every file call of a credit run in turn: before the work file is removed
// it ends the run at once and leaves the work file, so the run can be made
// again; from its removal on, the run goes on until the balance is written
// and the caller's record released, and then ends by the signal. Whenever
// it comes, the balance is the old one or the credited one, and a run that
// took the work file away never leaves the old one.
//
// Each run is a child process of the test, with the signal sent to itself
// through the platform's fault hooks as the Nth file call begins.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "argv.h"
#include "bbs_files.h"
#include "console.h"
#include "dosfile.h"
#include "lockout_fixture.h"
#include "scratch_test.h"
#include "vorplund.h"

namespace {

constexpr int kOldBalance = 40;
constexpr int kNewBalance = 41;  // one public message at 1

struct Ending {
  bool by_signal = false;
  int code = 0;  // the signal, or the exit code
};

class SignalWindow : public vpltest::ScratchDirTest {
 protected:
  void write_bbs() {
    const std::string users = vpltest::user_record("JANE DOE", 10, 5, 1) +
                              vpltest::user_record("JOHN SMITH", 10, kOldBalance, 2);
    vpltest::write_run_files(".", 12, vpltest::caller_12_log("PUBLIC MESSAGE IN AREA 1\r\n"),
                             users);
    // The lock-out check's reads are points of the run too.
    const auto db = lockout_fixture::build({"ALAN", "ZED"});
    vpltest::write_file("VPLOKOUT.DAT", db.dat);
    vpltest::write_file("VPLOKOUT.NDX", db.ndx);
  }

  // A whole run in a child process, signalled on its `nth` file call.
  static Ending run_signalled(long nth, int signal_number) {
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      con::use_memory_console("");
      dosfile::inject_signal(nth, signal_number);
      vpltest::Argv argv({"vorplund", "/rpub1", "/q"});
      Vorplund v(parse_options(argv.argc(), argv.dos_argv()));
      ::_exit(v.Process_Files());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
  }
};

TEST_F(SignalWindow, NoSignalCostsTheCreditOrCutsTheBalance) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    bool work_file_gone_once = false;
    long nth = 1;
    for (;; ++nth) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + " at file call " + std::to_string(nth));
      write_bbs();
      const Ending ending = run_signalled(nth, signal_number);
      const bool work_file_kept = vpltest::read_file("vorplund.tmp") == vpltest::work_file(12);
      const int balance = vpltest::balance_of(vpltest::read_file("SFUSERS.DAT"), 2);
      if (!ending.by_signal) {  // the run made fewer calls than nth
        EXPECT_EQ(ending.code, 0);
        EXPECT_EQ(balance, kNewBalance);
        break;
      }
      EXPECT_EQ(ending.code, signal_number) << "the run ends by the signal it was sent";
      if (work_file_kept) {
        EXPECT_FALSE(work_file_gone_once) << "a signal later in the run kept the work file";
        EXPECT_EQ(balance, kOldBalance) << "the work file is kept: the run is to be made again";
      } else {
        work_file_gone_once = true;
        EXPECT_EQ(balance, kNewBalance) << "the work file is gone, so the credit must be stored";
      }
      ASSERT_LT(nth, 400) << "a run of this size makes far fewer file calls";
    }
    EXPECT_TRUE(work_file_gone_once) << "signals after the work file's removal were sent";
    EXPECT_GT(nth, 10) << "the run's calls were counted";
  }
}

}  // namespace
