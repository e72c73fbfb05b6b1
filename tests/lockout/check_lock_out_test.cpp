// vorplund's lock-out check in process, over the memory console: each
// result with its message, and the database closed again on every way out.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "argv.h"
#include "builder.h"
#include "console.h"
#include "dosfile.h"
#include "exit_codes.h"
#include "in_process_test.h"
#include "support.h"
#include "vorplund.h"

namespace {

class CheckLockOut : public vpltest::InProcessTest {
 protected:
  // The database of `names`; `name_length` other than 31 gives an index
  // whose keys do not fit the name field.
  static void write_database(const std::vector<std::string>& names, std::uint16_t name_length = 31) {
    std::vector<lockout::Bytes> records;
    for (const std::string& name : names) records.emplace_back(name.begin(), name.end());
    lockout::TreeShape shape;
    shape.order = 3;
    lockout::KeyedFiles files;
    ASSERT_EQ(lockout::build_keyed_files(name_length, lockout::KeyField{0, name_length}, shape, records, files), "");
    vpltest::write_file("VPLOKOUT.DAT", std::string(files.records.begin(), files.records.end()));
    vpltest::write_file("VPLOKOUT.NDX", std::string(files.index.begin(), files.index.end()));
  }

  // Asks for `caller` and returns the result; `output` gets what it printed.
  int16_t check(const char* caller, std::string& output) {
    vpltest::Argv argv({"vorplund"});
    Vorplund v(parse_options(argv.argc(), argv.dos_argv()));
    con::use_memory_console("");
    const int16_t result = v.check_lock_out(caller);
    output = con::memory_output();
    return result;
  }
};

TEST_F(CheckLockOut, ResultsAndTheirMessages) {
  // Messages name the database by its full path.
  const std::string database = vpltest::shown_path("VPLOKOUT.DAT");
  const struct {
    const char* what;
    std::function<void()> setup;
    const char* caller;
    int16_t result;
    std::string output;
  } cases[] = {
      {"listed", [] { write_database({"ALAN", "JOHN SMITH", "ZED"}); }, "JOHN SMITH", exit_code::kLockedOut, ""},
      {"letter case", [] { write_database({"JOHN SMITH"}); }, "John Smith", exit_code::kDone, ""},
      {"longer name", [] { write_database({"JOHN SMITH"}); }, "JOHN SMITHS", exit_code::kDone, ""},
      {"first 31 bytes", [] { write_database({std::string(31, 'L')}); }, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", exit_code::kLockedOut, ""},
      {"empty", [] { write_database({}); }, "JOHN SMITH", exit_code::kDone, ""},
      {"no database", [] {}, "JOHN SMITH", exit_code::kLockOutOpen,
       "\r\nError No such file or directory in opening " + database},
      {"index missing", [] { write_database({"JOHN SMITH"}); std::remove("VPLOKOUT.NDX"); }, "JOHN SMITH",
       exit_code::kLockOutOpen, "\r\nError No such file or directory in opening " + database},
      {"marked inconsistent",
       [] {
         write_database({"JOHN SMITH"});
         std::string data = vpltest::read_file("VPLOKOUT.DAT");
         data[6] = 1;
         vpltest::write_file("VPLOKOUT.DAT", data);
       },
       "JOHN SMITH", exit_code::kLockOutLock,
       "\r\nError Unknown error in opening " + database +
           "\r\nA change of the lock-out database is in progress or was interrupted;"
       "\r\nlockout recover finishes it"},
      {"index keys too long for the field", [] { write_database({"JOHN SMITH"}, 32); }, "JOHN SMITH",
       exit_code::kLockOutLock,
       "\r\n" + vpltest::shown_path("VPLOKOUT.NDX") + " is damaged: run lockout verify, then lockout repair"},
      {"record file missing, index left", [] { write_database({"JOHN SMITH"}); std::remove("VPLOKOUT.DAT"); },
       "JOHN SMITH", exit_code::kLockOutOpen, "\r\nError No such file or directory in opening " + database},
      // The lock file beside a database in the current directory is named
      // by its full path too, as every file the run reports on.
      {"lock file a directory", [] { write_database({"JOHN SMITH"}); ::mkdir("VPLOKOUT.LCK", 0755); }, "JOHN SMITH",
       exit_code::kLockOutLock,
       "\r\nError Is a directory locking VPLOKOUT.LCK for reading\r\n" + vpltest::shown_path("VPLOKOUT.LCK") +
           " is a directory, not a regular file"},
      {"lock file a named pipe", [] { write_database({"JOHN SMITH"}); ::mkfifo("VPLOKOUT.LCK", 0644); }, "JOHN SMITH",
       exit_code::kLockOutLock,
       "\r\nError No such device or address locking VPLOKOUT.LCK for reading\r\n" +
           vpltest::shown_path("VPLOKOUT.LCK") + " is a named pipe, not a regular file"},
  };
  for (const auto& c : cases) {
    for (const char* file : {"VPLOKOUT.DAT", "VPLOKOUT.NDX", "VPLOKOUT.LCK"}) std::remove(file);
    c.setup();
    std::string output;
    EXPECT_EQ(check(c.caller, output), c.result) << c.what;
    EXPECT_EQ(output, c.output) << c.what;
  }
}

// A read failure at each read of the open, the lock and the search in
// turn. Three rounds of that would exhaust the library's tables of 20 if any
// way out left the database open.
TEST_F(CheckLockOut, EveryWayOutClosesTheDatabase) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("NAME " + std::to_string(100 + i));
  write_database(names);
  const std::string io = dosfile::error_text(EIO);
  const std::string database = vpltest::shown_path("VPLOKOUT.DAT");
  std::set<int> seen;
  for (int round = 0; round < 3; ++round) {
    for (long nth = 1;; ++nth) {
      dosfile::inject_fault(false, nth, EIO);
      std::string output;
      const int16_t result = check("NAME 139", output);
      dosfile::clear_faults();
      seen.insert(result);
      if (result == exit_code::kLockedOut) break;  // every read came before the fault
      if (result == exit_code::kLockOutOpen) EXPECT_EQ(output, "\r\nError " + io + " in opening " + database);
      else if (output.find("Searching") != std::string::npos)
        EXPECT_EQ(output, "\r\nError " + io + " Searching for NAME 139");
      else if (result == exit_code::kLockOutLock) EXPECT_EQ(output, "\r\nError " + io + " locking " + database);
      else ADD_FAILURE() << "read " << nth << " gave " << result << ": " << output;
    }
  }
  EXPECT_EQ(seen, (std::set<int>{exit_code::kLockedOut, exit_code::kLockOutOpen, exit_code::kLockOutLock}));
  std::string output;
  EXPECT_EQ(check("NAME 100", output), exit_code::kLockedOut);
}

}  // namespace
