// vorplund's lock-out check, run end to end against databases that the
// lockout tool writes: what row 6 says, the exit code, and whether the
// caller is credited.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "bbs.h"
#include "runner.h"

namespace lockout_test {
namespace {

// Whether one user record's balance went up by the run's one credit.
bool credited(const std::string& users) {
  for (int n = 1; n <= static_cast<int>(std::size(kUserNames)); ++n)
    if (vpltest::balance_of(users, n) == kBalance + 1) return true;
  return false;
}

// A run as root ignores permission bits; the read-only case then runs as
// the nobody account, which gets the directory and its files.
void give_to_bbs_account(const vpltest::TempDir& dir) {
  if (::geteuid() != 0) return;
  for (const char* f : {"", "/vorplund.tmp", "/callers.log", "/SFUSERS.DAT", "/VPLOKOUT.DAT", "/VPLOKOUT.NDX"})
    ASSERT_EQ(::chown((dir.path() + f).c_str(), kNobody, kNobody), 0);
}

void make_database(const std::string& dir, const std::vector<std::string>& names) {
  ASSERT_EQ(lockout(dir, {"create", "--order", "3"}).code, 0);
  if (names.empty()) return;
  std::vector<std::string> add{"add"};
  add.insert(add.end(), names.begin(), names.end());
  ASSERT_EQ(lockout(dir, add).code, 0);
}

struct Case {
  const char* what;
  const char* caller;
  std::function<void(const vpltest::TempDir&)> setup;
  int exit_code;
  std::vector<std::string> rows;  // rows 6 on, as far as given
  bool unprivileged = false;
};

const std::vector<std::string> kListed = {"JOHN SMITH", "ALAN", "BETTY", "CAROL", "DORIS"};

TEST(VorplundLockOut, RowSixExitCodeAndCredit) {
  const Case cases[] = {
      {"listed caller", "JOHN SMITH", [](auto& d) { make_database(d.path(), kListed); }, 1,
       {"Checking Lock Out File...JOHN SMITH Is Locked Out"}},
      {"letter case differs", "John Smith", [](auto& d) { make_database(d.path(), kListed); }, 0,
       {"Checking Lock Out File...John Smith Is NOT Locked Out"}},
      {"a longer name", "JOHN SMITHS", [](auto& d) { make_database(d.path(), kListed); }, 0,
       {"Checking Lock Out File...JOHN SMITHS Is NOT Locked Out"}},
      {"empty database", "JOHN SMITH", [](auto& d) { make_database(d.path(), {}); }, 0,
       {"Checking Lock Out File...JOHN SMITH Is NOT Locked Out"}},
      {"index file missing", "JOHN SMITH",
       [](auto& d) {
         make_database(d.path(), kListed);
         std::remove(d.file("VPLOKOUT.NDX").c_str());
       },
       0, {"Checking Lock Out File...JOHN SMITH Is NOT Locked Out"}},
      {"read-only record file", "JOHN SMITH",
       [](auto& d) {
         make_database(d.path(), kListed);
         give_to_bbs_account(d);
         ::chmod(d.file("VPLOKOUT.DAT").c_str(), 0444);
       },
       0,
       {"Checking Lock Out File...",
        "Error Permission denied in opening VPLOKOUT.DATJOHN SMITH Is NOT Locked Out"},
       true},
      {"record file marked inconsistent", "JOHN SMITH",
       [](auto& d) {
         make_database(d.path(), kListed);
         std::string data = vpltest::read_file(d.file("VPLOKOUT.DAT"));
         data[6] = 1;
         vpltest::write_file(d.file("VPLOKOUT.DAT"), data);
       },
       0,
       {"Checking Lock Out File...", "Error Unknown error in opening VPLOKOUT.DATJOHN SMITH Is NOT Locked Out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vpltest::TempDir dir;
    write_bbs(dir.path(), c.caller);
    c.setup(dir);
    const std::string data = vpltest::read_file(dir.file("VPLOKOUT.DAT"));
    const Outcome r = run(vpltest::program_path("vorplund"), kRunArgs, dir.path(), "", c.unprivileged);
    EXPECT_EQ(r.code, c.exit_code) << r.out << r.err;
    const std::vector<std::string> rows = plain_rows(r.out);
    ASSERT_GE(rows.size(), 5 + c.rows.size()) << r.out;
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(rows[5 + i], c.rows[i]) << "row " << 6 + i;
    const std::string users = vpltest::read_file(dir.file("SFUSERS.DAT"));
    if (c.exit_code == 1) EXPECT_EQ(users, bbs_users()) << "the user file is untouched";
    else EXPECT_TRUE(credited(users));
    EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), data) << "the database is only read";
  }
}

TEST(VorplundLockOut, WithoutARecordFileThereIsNoLockOutLine) {
  vpltest::TempDir dir;
  write_bbs(dir.path(), "JOHN SMITH");
  const Outcome r = run(vpltest::program_path("vorplund"), kRunArgs, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("Lock"), std::string::npos) << r.out;
  // The user-file step starts over on row 5, so row 6 holds its second line.
  const std::vector<std::string> rows = plain_rows(r.out);
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[4].substr(0, 20), "Reading File Info...");
  EXPECT_EQ(rows[5], "Checking User Security...Not Ignored Security Level");
  EXPECT_TRUE(credited(vpltest::read_file(dir.file("SFUSERS.DAT"))));
}

}  // namespace
}  // namespace lockout_test
