// Hostile and damaged BBS files: each gets its documented result, nothing
// crashes, and no byte of the user file changes but the caller's balance.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

// mt19937 yields the same sequence for a given seed with every standard library, so a row built
// from junk holds the same bytes on each run.
std::string junk(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

const std::string kHead = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n";

// Each log goes through a run at one credit per public message, and the whole user file is
// compared, so a stray write to another record or field fails too. Accepted rows with a fixed
// result count one message: 300 + 1 = 301.
TEST(BadInput, CallersLogs) {
  const struct {
    const char* what;
    // A std::string, because some rows hold NUL bytes; those pass a length along with the literal,
    // which would otherwise end at its first NUL.
    std::string log;
    int exit_code;
    // -1 marks the row whose random bytes may earn credits of their own, so that no figure is
    // fixed beforehand.
    int balance;  // JOHN SMITH's balance afterwards (300 before)
    bool no_block = false;  // the log holds no block of caller 12
  } cases[] = {
      // A NUL ends a line's text: area 456.
      {"NUL bytes", kHead + std::string("PUBLIC MESSAGE IN AREA 456\0 7\r\nPUBLIC\0 MESSAGE 6\r\n", 48), exit_code::kDone, 301},
      {"marker with a NUL", std::string("CALLER #12\0\r\n   JOHN SMITH called\r\n1 MESSAGE\r\n", 46), exit_code::kCallerNotFound, 300, true},
      {"huge lines", std::string(3'000'000, 'x') + "\r\n" + kHead + std::string(1'000'000, '7') +
                         "\r\nPUBLIC MESSAGE IN AREA 4\r\n", exit_code::kDone, 301},
      {"line feeds alone", "CALLER #12\n   JOHN SMITH called\nPUBLIC MESSAGE IN AREA 4\n", exit_code::kDone, 301},
      {"no line end at all", kHead + "PUBLIC MESSAGE IN AREA 412", exit_code::kDone, 301},
      {"no marker", "CALLER #120\r\n   JOHN SMITH called\r\nPUBLIC MESSAGE IN AREA 4\r\n", exit_code::kCallerNotFound, 300, true},
      {"marker with a trailing blank", "CALLER #12 \r\n   JOHN SMITH called\r\n1 MESSAGE\r\n", exit_code::kCallerNotFound, 300, true},
      {"marker as the last line", "CALLER #12\r\n", exit_code::kCallerNotFound, 300, true},
      {"empty log", "", exit_code::kCallerNotFound, 300, true},
      {"binary junk", junk(200'000, 1), exit_code::kCallerNotFound, 300, true},
      {"junk after the name", kHead + junk(200'000, 2), exit_code::kDone, -1},
      {"marker twice: the second ends the block", kHead + "1 MESSAGE\r\nCALLER #12\r\n   JANE DOE called\r\n1 MESSAGE\r\n", exit_code::kDone, 301},
      {"name line without blanks", "CALLER #12\r\n   JOHN\r\nPUBLIC MESSAGE IN AREA 4\r\n", exit_code::kCallerNotFound, 300},
      {"empty name", "CALLER #12\r\n   \r\nPUBLIC MESSAGE IN AREA 4\r\n", exit_code::kCallerNotFound, 300},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.caller_12("");
    // Written after caller_12, so that the row's log is the one the run finds.
    bbs.write("callers.log", c.log);
    // Records without a name must never be taken for a caller without one.
    const std::string users = bbs.users + user_record("", 1, 50);
    // The nameless record goes at the end, which keeps JOHN SMITH at record 2; this text is also
    // the baseline for the comparison below.
    bbs.write("SFUSERS.DAT", users);
    RunResult r = bbs.run({"/rpub1", "/q"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out.substr(0, 2000);
    // The number looked for is shown, not a search of the user file for
    // the name "EMPTY".
    EXPECT_EQ(has(r.out, "... Done!\nCaller #12 not found in CALLERS.LOG\n"), c.no_block) << c.what;
    // kCallerNotFound also ends rows whose block was found but whose name matched no record, such
    // as "empty name"; the output tells the two apart.
    EXPECT_EQ(has(r.out, "Reading File Info"), !c.no_block) << c.what;
    const std::string after = bbs.read("SFUSERS.DAT");
    if (c.balance >= 0) {
      EXPECT_EQ(difference(after, with_balance(users, 2, c.balance)), "") << c.what;
    } else {
      // The baseline takes over the balance the run left, so the comparison covers the remaining
      // bytes only.
      EXPECT_EQ(difference(after, with_balance(users, 2, balance_of(after, 2))), "") << c.what;
    }
  }
}

TEST(BadInput, UserFiles) {
  const std::string john = user_record("JOHN SMITH", 20, 300, 2);
  const std::string jane = user_record("JANE DOE", 10, 5, 1);
  const struct {
    const char* what;
    std::string users;
    int exit_code;
    // Counted from 1 in whole 315-byte records: 315 * 7 bytes of junk are seven records, which
    // makes the caller behind them number 8. Where two records share the name, only the first may
    // gain the credit.
    int record;  // the record credited, 0 for none
  } cases[] = {
      {"empty", "", exit_code::kCallerNotFound, 0},
      {"a fragment only", john.substr(0, 200), exit_code::kCallerNotFound, 0},
      {"the caller's record cut short", jane + john.substr(0, 314), exit_code::kCallerNotFound, 0},
      {"a fragment after the caller", jane + john + jane.substr(0, 100), exit_code::kDone, 2},
      {"junk", junk(315 * 40 + 17, 3), exit_code::kCallerNotFound, 0},
      {"junk around the caller", junk(315 * 7, 4) + john + junk(315 * 3 + 5, 5), exit_code::kDone, 8},
      {"the first of two with the name", john + user_record("JOHN SMITH", 20, 9, 9), exit_code::kDone, 1},
      {"record 37", [&] {
         std::string u;
         for (int i = 0; i < 36; ++i) u += jane;
         return u + john;
       }(), exit_code::kDone, 37},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    bbs.write("SFUSERS.DAT", c.users);
    RunResult r = bbs.run({"/rpub1", "/q"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    // A run that finds no caller must leave even a damaged file as it was. Otherwise one message
    // turns 300 into 301, and any fragment or junk around the record has to survive.
    const std::string expected = c.record == 0 ? c.users : with_balance(c.users, c.record, 301);
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), expected), "") << c.what;
  }
}

// One message is counted per run, so the rate alone is the change. 65500 + 100 must give 65600,
// where 16 bits would wrap to 64; 10 - 100 stops at 0; and 1e300 stops at 2147483647, the largest
// signed 32-bit value.
TEST(BadInput, BalancesNeverWrap) {
  const struct {
    int balance;
    const char* rate;
    int expected;
  } cases[] = {
      {65500, "/rpub100", 65600},
      {10, "/rpub-100", 0},
      {255, "/rpub1", 256},  // 0xFF 0x00 becomes 0x00 0x01
      {10, "/rpub1e300", 2147483647},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    bbs.caller_12("PUBLIC MESSAGE IN AREA 4\r\n");
    const std::string users = user_record("JOHN SMITH", 20, c.balance);
    bbs.write("SFUSERS.DAT", users);
    RunResult r = bbs.run({c.rate, "/q"});
    EXPECT_EQ(r.exit_code, exit_code::kDone) << c.rate << "\n" << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 1, c.expected)), "") << c.rate;
  }
}

}  // namespace
}  // namespace vpltest
