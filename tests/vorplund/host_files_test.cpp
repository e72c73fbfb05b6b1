// BBS directories as the host leaves them: upper-case file names, logs
// with any line end, long lines whose later pieces hold a caller's text.
// Each table runs the built program and reads back what it changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "exit_codes.h"

namespace vpltest {
namespace {

// JANE DOE, JOHN SMITH (record 2, balance 300) and JOHN SMITHS.
std::string host_users() {
  return user_record("JANE DOE", 10, 5, 1) + user_record("JOHN SMITH", 20, 300, 2) +
         user_record("JOHN SMITHS", 20, 7, 3);
}

// The host's files under the host's names, the work file for `caller`.
void write_host_files(const BbsDir& bbs, int32_t caller, const std::string& log, const std::string& users) {
  bbs.write("VORPLUND.TMP", work_file(caller));
  bbs.write("CALLERS.LOG", log);
  bbs.write("SFUSERS.DAT", users);
}

struct LogCase {
  const char* what;
  std::string log;
  int balance;  // JOHN SMITH's afterwards: +1 a public, +2 a private message
  std::vector<std::string> options = {};
  int exit_code = exit_code::kDone;
};

void expect_log_cases(const std::vector<LogCase>& cases) {
  for (const LogCase& c : cases) {
    BbsDir bbs;
    const std::string users = host_users();
    write_host_files(bbs, 12, c.log, users);
    std::vector<std::string> args = {"/rpub1", "/rprv2", "/q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = bbs.run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 2, c.balance)), "") << c.what << "\n" << r.out;
  }
}

// A log of caller 11's block and caller 12's, every line ended by `end`.
std::string log_with_ends(const std::string& end, const std::string& block) {
  return "CALLER #11" + end + "   JANE DOE called at 9:00" + end + "PUBLIC MESSAGE IN AREA 1" + end + "CALLER #12" + end +
         "   JOHN SMITH called at 10:15" + end + block;
}

TEST(HostFiles, EveryLineEnd) {
  const std::string lf_block = "PUBLIC MESSAGE IN AREA 4\nPRIVATE MAIL 3\n";
  const std::string head = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n";
  expect_log_cases({
      {"CR LF", log_with_ends("\r\n", "PUBLIC MESSAGE IN AREA 4\r\nPRIVATE MAIL 3\r\n"), 303},
      {"LF alone", log_with_ends("\n", lf_block), 303},
      {"mixed", "CALLER #12\n   JOHN SMITH called at 10:15\r\nPUBLIC MESSAGE IN AREA 4\nPRIVATE MAIL 3\r\n", 303},
      // The area number is read whole: area 45 is excluded, not area 4.
      {"LF alone, area excluded", log_with_ends("\n", "PUBLIC MESSAGE IN AREA 45\n"), 300, {"/e45"}},
      {"LF count line", log_with_ends("\n", "12 MESSAGES READ\n"), 312},
      // The last line, without a line end, is read whole.
      {"no line end at the end", head + "PRIVATE MAIL 12", 302},
      {"no line end, area excluded", head + "PUBLIC MESSAGE IN AREA 45", 300, {"/e45"}},
      {"no line end, LF log", log_with_ends("\n", "PUBLIC MESSAGE IN AREA 4"), 301},
      // A DOS end-of-file byte that ends the file is no part of the log.
      {"0x1A after the last line end", head + "PUBLIC MESSAGE IN AREA 4\r\n\x1A", 301},
      {"0x1A ends the last line", head + "PUBLIC MESSAGE IN AREA 4\x1A", 301},
      {"0x1A ends the last line, area excluded", head + "PRIVATE MAIL 12\x1A", 300, {"/e12"}},
      {"0x1A inside a line is text", head + "PUBLIC MESSAGE IN AREA 4\x1A\r\nPRIVATE MAIL 3\r\n", 302},
      {"0x1A ends a log of a marker alone", "CALLER #12\r\n\x1A", 300, {}, exit_code::kCallerNotFound},
      // The next caller's marker, with either line end, ends the block.
      {"LF marker of the next caller", head + "PRIVATE MAIL 3\nCALLER #13\nPUBLIC MESSAGE IN AREA 4\n", 302},
      {"CR CR LF is no marker", head + "CALLER #13\r\r\nPUBLIC MESSAGE IN AREA 4\r\n", 301},
  });
}

TEST(HostFiles, OnlyALineStartIsTheHosts) {
  const std::string head = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n";
  const std::string x81(81, 'x');
  expect_log_cases({
      // A file description that runs past 81 characters carries a message
      // line's text into the next piece.
      {"keyword in a later piece", head + "File: " + std::string(75, 'd') + "PUBLIC MESSAGE IN AREA 1\r\n", 300},
      {"keyword two pieces on", head + x81 + x81 + "PRIVATE MAIL 3\n", 300},
      {"count line in a later piece", head + x81 + "99 MESSAGES READ\r\n", 300},
      {"keyword after the name line's first piece",
       head.substr(0, 12) + "   JOHN SMITH called at 10:15 " + std::string(51, '.') + "PUBLIC MESSAGE IN AREA 1\r\n", 300},
      // The first piece of a long line is the host's and counts.
      {"a long line's first piece", head + "PUBLIC " + std::string(70, 'm') + "1234more\r\n", 301},
      // A caller's text cannot start another block, nor end the caller's.
      {"forged marker before the block",
       "CALLER #11\r\n   JANE DOE called at 9:00\r\n" + x81 + "CALLER #12\r\n   JOHN SMITH called at 9:01\r\n"
           "PUBLIC MESSAGE IN AREA 1\r\n" + head + "PRIVATE MAIL 3\r\n",
       302},
      {"forged next marker", head + x81 + "CALLER #13\r\nPUBLIC MESSAGE IN AREA 1\r\n", 301},
      {"forged marker, LF log", "CALLER #11\n   JANE DOE called\n" + x81 + "CALLER #12\n   JOHN SMITH called\n"
           "PUBLIC MESSAGE IN AREA 1\n", 300, {}, exit_code::kCallerNotFound},
  });
}

// Lists `names` in a new lock-out database in the BBS directory.
void list_in_lockout(const BbsDir& bbs, const std::vector<std::string>& names) {
  ASSERT_EQ(run(program_path("lockout"), {"create"}, bbs.root()).exit_code, 0);
  std::vector<std::string> add = {"add"};
  add.insert(add.end(), names.begin(), names.end());
  ASSERT_EQ(run(program_path("lockout"), add, bbs.root()).exit_code, 0);
}

// The name runs up to "called", however many words it has. The user file
// holds, first, a caller named by the name's first two words, and the
// lock-out database lists that caller: neither may be taken for the
// caller.
TEST(HostFiles, TheWholeNameIsTheCallers) {
  const std::string names[] = {"SYSOP", "JOHN SMITH", "MARY ANN JONES", "Mary Ann Jones", "JOSE MARIA DE LA CRUZ",
                               "MARIA DEL CARMEN ALVAREZ PEREZ"};
  for (const std::string& name : names) {
    for (const bool listed : {false, true}) {
      BbsDir bbs;
      const std::string first_two = name.substr(0, name.find(' ', name.find(' ') + 1));
      const std::string decoy = first_two != name ? first_two : "JANE DOE";
      const std::string users = user_record(decoy, 20, 50, 1) + user_record(name, 20, 300, 2);
      write_host_files(bbs, 12, "CALLER #12\r\n   " + name + " called at 10:15\r\nPRIVATE MAIL 3\r\n", users);
      if (listed) {
        list_in_lockout(bbs, {decoy, name});
      } else {
        list_in_lockout(bbs, {decoy});
      }
      const RunResult r = bbs.run({"/rprv2", "/q"});
      const std::string what = name + (listed ? ", listed" : "");
      EXPECT_EQ(r.exit_code, listed ? exit_code::kLockedOut : exit_code::kDone) << what << "\n" << r.out;
      EXPECT_TRUE(has(r.out, name + (listed ? " Is Locked Out" : " Is NOT Locked Out"))) << what << "\n" << r.out;
      const std::string after = listed ? users : with_balance(users, 2, 302);
      EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), after), "") << what << "\n" << r.out;
    }
  }
}

// The balance is the host's signed 32-bit count in bytes 116-119: credits
// go past 65535, and the result is held within 0..2,147,483,647.
TEST(HostFiles, TheBalanceIsA32BitCount) {
  const struct {
    int64_t before;
    const char* rate;  // for each of four public messages
    int64_t after;
  } cases[] = {
      {65534, "/rpub1", 65538},         {65535, "/rpub1", 65539},
      {131070, "/rpub1", 131074},       {2147483646, "/rpub1", 2147483647},
      {2147483647, "/rpub1", 2147483647}, {0, "/rpub1e9", 2147483647},
      {70000, "/rpub-1", 69996},        {65537, "/rpub-1", 65533},
      {5, "/rpub-3", 0},                {-10, "/rpub-1", 0},
      {-10, "/rpub1", 0},               {-1, "/rpub1", 3},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    const std::string users = host_users() + user_record("MARY ANN JONES", 20, c.before, 4);
    std::string log = "CALLER #12\r\n   MARY ANN JONES called at 10:15\r\n";
    for (int i = 0; i < 4; ++i) log += "PUBLIC MESSAGE IN AREA 1\r\n";
    write_host_files(bbs, 12, log, users);
    const std::string what = std::to_string(c.before) + " " + c.rate;
    const RunResult dry = bbs.run({"--dry-run", c.rate, "/q"});
    EXPECT_TRUE(has(dry.out, std::to_string(c.before) + " before, " + std::to_string(c.after) + " after"))
        << what << "\n" << dry.out;
    const RunResult r = bbs.run({c.rate, "/q"});
    EXPECT_EQ(r.exit_code, exit_code::kDone) << what << "\n" << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 4, c.after)), "") << what << "\n" << r.out;
  }
}

// The host's deleted flag, byte 268: a user deleted and registered again
// is credited in the live record, wherever the old one stands.
TEST(HostFiles, ALiveRecordOfTheNameIsCreditedBeforeADeletedOne) {
  const struct {
    const char* what;
    std::vector<char> flags;  // the deleted flags of the records named MARY ANN JONES, in file order
    int credited;             // which of them (from 1)
  } cases[] = {
      {"deleted, then live", {1, 0}, 2},
      {"deleted with 0xFF, then live", {'\xFF', 0}, 2},
      {"deleted twice, then live", {1, 1, 0}, 3},
      {"deleted, then live twice", {1, 0, 0}, 2},
      {"live, then deleted", {0, 1}, 1},
      {"deleted alone", {1}, 1},
      {"deleted twice", {1, 1}, 1},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    std::string users = user_record("JOHN SMITH", 20, 300, 9);
    for (std::size_t k = 0; k < c.flags.size(); ++k) {
      std::string record = user_record("MARY ANN JONES", 20, 100, static_cast<int>(k)) + user_record("JANE DOE", 10, 5);
      record[kDeletedOffset] = c.flags[k];
      users += record;
    }
    write_host_files(bbs, 12, "CALLER #12\r\n   MARY ANN JONES called at 10:15\r\nPRIVATE MAIL 3\r\n", users);
    const RunResult r = bbs.run({"/rprv2", "/q", "/s"});
    EXPECT_EQ(r.exit_code, exit_code::kDone) << c.what << "\n" << r.out;
    const int number = 2 * c.credited;  // JOHN SMITH first, then each pair
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, number, 102)), "") << c.what << "\n" << r.out;
    // The statistics screen goes to the credited record's number.
    EXPECT_TRUE(bbs.exists(std::to_string(number) + ".BBS")) << c.what << "\n" << r.out;
  }
}

// A work file that holds no caller number is refused and kept: the next
// run, with the BBS's own work file, credits the right caller.
TEST(HostFiles, AWorkFileThatHoldsNoNumberIsRefusedAndKept) {
  const struct {
    std::string bytes;
    std::string message;  // after "Unable To Read Temporary Work File: "
  } cases[] = {
      {"", "it holds 0 bytes, a caller number is 4"},
      {"\x25", "it holds 1 byte, a caller number is 4"},
      {"\x25\x01", "it holds 2 bytes, a caller number is 4"},
      {std::string("\x25\x01\x00", 3), "it holds 3 bytes, a caller number is 4"},
      {"12\n", "it holds the text \"12\", not a caller number of 4 bytes; write one with printf "
                "'\\014\\000\\000\\000' >vorplund.tmp for caller 12"},
      {"12 \r\n", "the text \"12 \""},
      {"37", "printf '\\045\\000\\000\\000' >vorplund.tmp for caller 37"},
      {"1234", "printf '\\322\\004\\000\\000' >vorplund.tmp for caller 1234"},
      {"2147483647\n", "printf '\\377\\377\\377\\177' >vorplund.tmp for caller 2147483647"},
      {" 12 34\n", "the text \" 12 34\""},
      {"99999999999\n", "the text \"99999999999\""},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    const std::string users = host_users();
    write_host_files(bbs, 12, "CALLER #12\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 3\r\n", users);
    bbs.write("VORPLUND.TMP", c.bytes);
    const RunResult r = bbs.run({"/rprv2", "/q"});
    EXPECT_EQ(r.exit_code, exit_code::kWorkFileRead) << c.message << "\n" << r.out;
    EXPECT_TRUE(has(r.out, "Unable To Read Temporary Work File: ")) << r.out;
    EXPECT_TRUE(has(r.out, c.message)) << c.message << "\n" << r.out;
    ASSERT_TRUE(bbs.exists("VORPLUND.TMP")) << c.message;
    EXPECT_EQ(bbs.read("VORPLUND.TMP"), c.bytes);
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), users), "") << c.message;
  }
  // Four bytes that are no text are a number, whatever they are.
  BbsDir bbs;
  write_host_files(bbs, 12, "CALLER #12\r\n   JOHN SMITH called at 10:15\r\n", host_users());
  bbs.write("VORPLUND.TMP", "    ");
  const RunResult r = bbs.run({"/rprv2", "/q"});
  EXPECT_EQ(r.exit_code, exit_code::kCallerNotFound) << r.out;
  EXPECT_TRUE(has(r.out, "Caller #538976288 not found")) << r.out;
}

// A display directory of any length Linux takes, in either form of path.
TEST(HostFiles, ALongDisplayDirectory) {
  const std::string part(49, 'd');
  const std::string dir = "D" + part + "/" + part + "/" + part + "/" + part;  // 200 characters
  ASSERT_EQ(dir.size(), 200u);
  for (const std::string& given : {dir, "C:\\" + dir}) {
    BbsDir bbs;
    write_host_files(bbs, 12, "CALLER #12\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 3\r\n", host_users());
    std::filesystem::create_directories(bbs.path(dir));
    const RunResult r = bbs.run({"/rprv2", "/s", "/d" + given, "/q"}, {{"DOSDRIVE_C", bbs.root()}});
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_TRUE(has(r.out, "Writing Statistics Message To User...Done!")) << r.out;
    EXPECT_TRUE(bbs.exists(dir + "/2.BBS")) << given;
  }
}

// Two names for one of the run's files that differ only in letter case:
// the run takes neither, names them, ends with that file's open-failure
// code and changes nothing, the work file included.
TEST(HostFiles, CaseTwinsOfARunsFileAreRefused) {
  const std::string log = "CALLER #12\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 3\r\n";
  const struct {
    std::vector<std::string> twins;  // copies of the host's file, beside it
    std::string host_name;
    int exit_code;
  } cases[] = {
      {{"vorplund.tmp"}, "VORPLUND.TMP", exit_code::kWorkFileMissing},
      {{"callers.log"}, "CALLERS.LOG", exit_code::kCallersLogOpen},
      {{"Callers.Log", "callers.log"}, "CALLERS.LOG", exit_code::kCallersLogOpen},
      {{"sfusers.dat"}, "SFUSERS.DAT", exit_code::kUserFileOpen},
      {{"vplokout.dat"}, "VPLOKOUT.DAT", exit_code::kLockOutOpen},
      {{"VPLOKOUT.ndx"}, "VPLOKOUT.NDX", exit_code::kLockOutOpen},
  };
  for (const auto& c : cases) {
    BbsDir bbs;
    const std::string users = host_users();
    write_host_files(bbs, 12, log, users);
    list_in_lockout(bbs, {"JANE DOE"});
    for (const std::string& twin : c.twins) bbs.write(twin, bbs.read(c.host_name));
    const RunResult r = bbs.run({"/rprv2", "/q", "/s"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.host_name << "\n" << r.out;
    EXPECT_TRUE(has(r.out, std::to_string(c.twins.size() + 1) + " Names That Differ Only In Letter Case: ")) << r.out;
    for (const std::string& name : c.twins) EXPECT_TRUE(has(r.out, name)) << name << "\n" << r.out;
    EXPECT_TRUE(has(r.out, c.host_name)) << r.out;
    EXPECT_EQ(bbs.read("VORPLUND.TMP"), work_file(12)) << c.host_name;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), users), "") << c.host_name;
    EXPECT_FALSE(bbs.exists("2.BBS")) << c.host_name;
  }
}

// Two names for the caller's display file: the screen is not written to
// either, as for any screen that cannot be written; the credit stands.
TEST(HostFiles, CaseTwinsOfTheDisplayFileCostTheScreen) {
  BbsDir bbs;
  const std::string users = host_users();
  write_host_files(bbs, 12, "CALLER #12\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 3\r\n", users);
  bbs.mkdir("DISPLAY");
  bbs.write("DISPLAY/2.BBS", "host's\r\n");
  bbs.write("DISPLAY/2.bbs", "copy\r\n");
  const RunResult r = bbs.run({"/rprv2", "/q", "/s", "/dDISPLAY"});
  EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
  EXPECT_TRUE(has(r.out, "2 Names That Differ Only In Letter Case: DISPLAY/2.BBS, DISPLAY/2.bbs")) << r.out;
  EXPECT_EQ(bbs.read("DISPLAY/2.BBS"), "host's\r\n");
  EXPECT_EQ(bbs.read("DISPLAY/2.bbs"), "copy\r\n");
  EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 2, 302)), "");
}

// "EMPTY" is a name like any other.
TEST(HostFiles, ACallerNamedEmptyIsCredited) {
  for (const std::string name_line : {"   EMPTY called at 10:15", "   EMPTY NAME called at 10:15"}) {
    BbsDir bbs;
    const std::string name = name_line.substr(3, name_line.find(" called") - 3);
    const std::string users = host_users() + user_record(name, 20, 40, 4);
    write_host_files(bbs, 12, "CALLER #12\r\n" + name_line + "\r\nPRIVATE MAIL 3\r\n", users);
    const RunResult r = bbs.run({"/rprv2", "/q"});
    EXPECT_EQ(r.exit_code, exit_code::kDone) << r.out;
    EXPECT_EQ(difference(bbs.read("SFUSERS.DAT"), with_balance(users, 4, 42)), "") << name << "\n" << r.out;
  }
}

}  // namespace
}  // namespace vpltest
