// Read failures and short reads inside the lock-out check: at every read the
// record base sends to the file layer while the check opens, locks and
// searches the database. Each must give the check's result and message for
// the call that failed (open 212, lock 213, search 213), never a false "not
// listed" or "listed", and leave every handle table free.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "argv.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "handle_tables.h"
#include "lockout_fixture.h"
#include "call_counter.h"
#include "in_process_test.h"
#include "support.h"
#include "vorplund.h"

namespace {

struct Answer {
  int16_t result;
  std::string screen;
};

class LockoutFaults : public vpltest::InProcessTest {
 protected:
  void SetUp() override {
    InProcessTest::SetUp();
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("CALLER " + std::to_string(i));
    names.push_back("JOHN SMITH");
    const auto db = lockout_fixture::build(names, 3);
    vpltest::write_file("VPLOKOUT.DAT", db.dat);
    vpltest::write_file("VPLOKOUT.NDX", db.ndx);
  }

  Answer check(const char* name, long nth_read, int error_number, size_t short_count = 0) {
    vpltest::Argv argv({"vorplund"});
    Vorplund v(parse_options(argv.argc(), argv.dos_argv()));
    con::use_memory_console("");
    if (nth_read > 0) dosfile::inject_fault(false, nth_read, error_number, short_count);
    const int16_t result = v.check_lock_out(name);
    dosfile::clear_faults();
    return {result, con::memory_output()};
  }

  // The reads (or writes) of one clean check, counted the way the step tests
  // count them.
  long calls_of_a_check(bool on_write) {
    vpltest::Argv argv({"vorplund"});
    Vorplund v(parse_options(argv.argc(), argv.dos_argv()));
    con::use_memory_console("");
    return fault_tests::count_file_calls(on_write,
                                         [&] { EXPECT_EQ(v.check_lock_out("JOHN SMITH"), exit_code::kLockedOut); });
  }
};

TEST_F(LockoutFaults, EveryFailingReadGivesTheResultOfTheCallThatFailed) {
  ASSERT_EQ(check("JOHN SMITH", 0, 0).result, 1);
  EXPECT_EQ(calls_of_a_check(true), 0) << "the database is only read";
  const long reads = calls_of_a_check(false);
  ASSERT_GE(reads, 4) << "headers of both files, index nodes and the record";
  for (const bool cut_short : {false, true}) {
    // A read cut short is a file that ends early: opening reports the
    // library's end-of-file code, which has no text of its own, and the lock
    // and the search find the database damaged.
    const std::string error = cut_short ? "Unknown error" : dosfile::error_text(EIO);
    const std::string damaged =
        "\r\n" + vpltest::shown_path("VPLOKOUT.NDX") + " is damaged: run lockout verify, then lockout repair";
    int phase = 0;  // open, lock, search: a later read never fails an earlier call
    for (long n = 1; n <= reads; ++n) {
      SCOPED_TRACE("read " + std::to_string(n) + (cut_short ? " cut short" : " failing"));
      const Answer a = cut_short ? check("JOHN SMITH", n, 0, 1) : check("JOHN SMITH", n, EIO);
      EXPECT_TRUE(handle_tables_free());
      if (a.result == exit_code::kLockOutOpen) {
        EXPECT_EQ(phase, 0);
        EXPECT_EQ(a.screen, "\r\nError " + error + " in opening " + vpltest::shown_path("VPLOKOUT.DAT"));
      } else if (cut_short) {
        EXPECT_EQ(a.result, exit_code::kLockOutLock);
        phase = 2;
        EXPECT_EQ(a.screen, damaged);
      } else if (a.screen.find("Searching") == std::string::npos) {
        EXPECT_EQ(a.result, exit_code::kLockOutLock);
        EXPECT_LE(phase, 1);
        phase = 1;
        EXPECT_EQ(a.screen, "\r\nError " + error + " locking " + vpltest::shown_path("VPLOKOUT.DAT"));
      } else {
        EXPECT_EQ(a.result, exit_code::kLockOutLock);
        phase = 2;
        EXPECT_EQ(a.screen, "\r\nError " + error + " Searching for JOHN SMITH");
      }
    }
    EXPECT_EQ(phase, 2) << "the search's own reads were reached";
  }
  EXPECT_EQ(check("JOHN SMITH", 0, 0).result, 1) << "a following check still finds the name";
}

}  // namespace
