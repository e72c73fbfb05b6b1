// vorplund's lock-out check, run end to end against databases that the
// lockout tool writes: what row 6 says, the exit code, and whether the
// caller is credited.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "bbs.h"
#include "change_lock.h"
#include "exit_codes.h"
#include "runner.h"

namespace lockout_test {
namespace {

// Whether one user record's balance went up by the run's one credit.
bool credited(const std::string& users) {
  for (int n = 1; n <= static_cast<int>(std::size(kUserNames)); ++n)
    if (vpltest::balance_of(users, n) == kBalance + 1) return true;
  return false;
}

// A run as root ignores permission bits; the read-only cases then run as
// the nobody account, which gets the directory and the BBS files, and the
// database files too when `database` is set.
void give_to_bbs_account(const vpltest::TempDir& dir, bool database) {
  if (::geteuid() != 0) return;
  for (const char* f : {"", "/vorplund.tmp", "/callers.log", "/SFUSERS.DAT"})
    ASSERT_EQ(::chown((dir.path() + f).c_str(), kNobody, kNobody), 0);
  if (!database) return;
  for (const char* f : {"/VPLOKOUT.DAT", "/VPLOKOUT.NDX"})
    ASSERT_EQ(::chown((dir.path() + f).c_str(), kNobody, kNobody), 0);
}

void make_database(const std::string& dir, const std::vector<std::string>& names) {
  ASSERT_EQ(lockout(dir, {"create", "--order", "3"}).exit_code, 0);
  if (names.empty()) return;
  std::vector<std::string> add{"add"};
  add.insert(add.end(), names.begin(), names.end());
  ASSERT_EQ(lockout(dir, add).exit_code, 0);
}

// Sets byte `at` of a database file.
void poke(const vpltest::TempDir& dir, const char* file, std::size_t at, char value) {
  std::string bytes = vpltest::read_file(dir.file(file));
  bytes[at] = value;
  vpltest::write_file(dir.file(file), bytes);
}

const std::vector<std::string> kListed = {"JOHN SMITH", "ALAN", "BETTY", "CAROL", "DORIS"};
const std::vector<std::string> kNobodyListed = {};

struct Case {
  const char* what;
  const char* caller;
  const std::vector<std::string>& listed;  // the database the tool writes
  std::function<void(const vpltest::TempDir&)> damage;  // then done to it, if given
  int exit_code;
  std::vector<std::string> rows;  // rows 6 on, as far as given
  bool unprivileged = false;
};
const char kUnfinished[] = "A change of the lock-out database is in progress or was interrupted;";
const char kDamaged[] = "VPLOKOUT.NDX is damaged: run lockout verify, then lockout repair";

// An expected row names a database file (VPLOKOUT.DAT or VPLOKOUT.NDX);
// vorplund names it by its full path in the directory it runs in.
std::string with_database_path(std::string row, const vpltest::TempDir& dir) {
  for (const std::string name : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"}) {
    const std::size_t at = row.find(name);
    if (at != std::string::npos) row.replace(at, name.size(), vpltest::shown_path(name, dir.path()));
  }
  return row;
}

// Runs vorplund in `dir` and checks the exit code, rows 6 on, and that the
// caller was credited exactly when the check answered "not listed".
void expect_run(const vpltest::TempDir& dir, int exit_code, const std::vector<std::string>& rows,
                bool unprivileged = false) {
  const RunResult r = run(vpltest::program_path("vorplund"), kRunArgs, dir.path(), "", unprivileged);
  EXPECT_EQ(r.exit_code, exit_code) << r.out << r.err;
  const std::vector<std::string> screen = plain_rows(r.out);
  ASSERT_GE(screen.size(), 5 + rows.size()) << r.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(screen[5 + i], with_database_path(rows[i], dir)) << "row " << 6 + i;
  }
  EXPECT_EQ(r.out.find("Is NOT Locked Out") != std::string::npos, exit_code == exit_code::kDone) << r.out;
  const std::string users = vpltest::read_file(dir.file("SFUSERS.DAT"));
  if (exit_code == exit_code::kDone) EXPECT_TRUE(credited(users));
  else EXPECT_EQ(users, bbs_users()) << "the user file is untouched";
}

TEST(VorplundLockOut, RowSixExitCodeAndCredit) {
  const Case cases[] = {
      {"listed caller", "JOHN SMITH", kListed, nullptr, exit_code::kLockedOut,
       {"Checking Lock Out File...JOHN SMITH Is Locked Out"}},
      {"letter case differs", "John Smith", kListed, nullptr, exit_code::kDone,
       {"Checking Lock Out File...John Smith Is NOT Locked Out"}},
      {"a longer name", "JOHN SMITHS", kListed, nullptr, exit_code::kDone,
       {"Checking Lock Out File...JOHN SMITHS Is NOT Locked Out"}},
      {"empty database", "JOHN SMITH", kNobodyListed, nullptr, exit_code::kDone,
       {"Checking Lock Out File...JOHN SMITH Is NOT Locked Out"}},
      // Without an answer nobody is credited.
      {"index file missing", "JOHN SMITHS", kListed, [](auto& d) { std::remove(d.file("VPLOKOUT.NDX").c_str()); },
       exit_code::kLockOutOpen,
       {"Checking Lock Out File...", "Error No such file or directory in opening VPLOKOUT.DAT"}},
      {"unreadable record file", "JOHN SMITHS", kListed,
       [](auto& d) {
         give_to_bbs_account(d, true);
         ::chmod(d.file("VPLOKOUT.DAT").c_str(), 0200);
       },
       exit_code::kLockOutOpen, {"Checking Lock Out File...", "Error Permission denied in opening VPLOKOUT.DAT"}, true},
      {"record file marked inconsistent", "JOHN SMITHS", kListed, [](auto& d) { poke(d, "VPLOKOUT.DAT", 6, 1); },
       exit_code::kLockOutLock,
       {"Checking Lock Out File...", "Error Unknown error in opening VPLOKOUT.DAT", kUnfinished,
        "lockout recover finishes it"}},
      {"index header cut short", "JOHN SMITHS", kListed,
       [](auto& d) {
         vpltest::write_file(d.file("VPLOKOUT.NDX"), vpltest::read_file(d.file("VPLOKOUT.NDX")).substr(0, 20));
       },
       exit_code::kLockOutOpen, {"Checking Lock Out File...", "Error Unknown error in opening VPLOKOUT.DAT"}},
      // A link in place of the database is a database, even when what it
      // points to is gone or out of the account's reach.
      {"record file a link to nothing", "JOHN SMITH", kListed,
       [](auto& d) {
         std::remove(d.file("VPLOKOUT.DAT").c_str());
         ASSERT_EQ(::symlink("gone/VPLOKOUT.DAT", d.file("VPLOKOUT.DAT").c_str()), 0);
       },
       exit_code::kLockOutOpen,
       {"Checking Lock Out File...", "Error No such file or directory in opening VPLOKOUT.DAT"}},
      {"database linked from a directory the account may not search", "JOHN SMITH", kListed,
       [](auto& d) {
         give_to_bbs_account(d, false);
         ASSERT_EQ(::mkdir(d.file("private").c_str(), 0700), 0);
         for (const std::string f : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"}) {
           ASSERT_EQ(::rename(d.file(f).c_str(), d.file("private/" + f).c_str()), 0);
           ASSERT_EQ(::symlink(("private/" + f).c_str(), d.file(f).c_str()), 0);
         }
         ::chmod(d.file("private").c_str(), 0600);
       },
       exit_code::kLockOutOpen, {"Checking Lock Out File...", "Error Permission denied in opening VPLOKOUT.DAT"}, true},
      // The root's first child slot (order 3: 30 + 2 blocks of 92, then 10 +
      // 2 keys of 35) names a block past the end.
      {"child link past the end", "JOHN SMITHS", kListed,
       [](auto& d) { poke(d, "VPLOKOUT.NDX", 30 + 2 * 92 + 80, 99); },
       exit_code::kLockOutLock, {"Checking Lock Out File...", kDamaged}},
      // The listed name's key no longer reads as it: the record it names
      // still holds the name, so the index is damaged, not the list shorter.
      {"a listed name's key changed", "JOHN SMITH", kListed,
       [](auto& d) {
         poke(d, "VPLOKOUT.NDX", vpltest::read_file(d.file("VPLOKOUT.NDX")).rfind("JOHN SMITH"), 'K');
       },
       exit_code::kLockOutLock, {"Checking Lock Out File...", kDamaged}},
      {"record file missing, index left", "JOHN SMITH", kListed,
       [](auto& d) { std::remove(d.file("VPLOKOUT.DAT").c_str()); }, exit_code::kLockOutOpen,
       {"Checking Lock Out File...", "Error No such file or directory in opening VPLOKOUT.DAT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vpltest::TempDir dir;
    write_bbs(dir.path(), c.caller);
    make_database(dir.path(), c.listed);
    if (c.damage) c.damage(dir);
    const std::string data = vpltest::read_file(dir.file("VPLOKOUT.DAT"));
    expect_run(dir, c.exit_code, c.rows, c.unprivileged);
    EXPECT_EQ(vpltest::read_file(dir.file("VPLOKOUT.DAT")), data) << "the database is only read";
  }
}

// What `lockout create` run as root leaves (root's files, mode 0644) is
// enough for the account the BBS runs under.
TEST(VorplundLockOut, ReadAccessIsEnough) {
  for (const char* caller : {"JOHN SMITH", "JOHN SMITHS"}) {
    SCOPED_TRACE(caller);
    vpltest::TempDir dir;
    write_bbs(dir.path(), caller);
    make_database(dir.path(), kListed);
    for (const char* f : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"}) ::chmod(dir.file(f).c_str(), 0444);
    give_to_bbs_account(dir, false);
    if (std::string(caller) == "JOHN SMITH")
      expect_run(dir, exit_code::kLockedOut, {"Checking Lock Out File...JOHN SMITH Is Locked Out"}, true);
    else
      expect_run(dir, exit_code::kDone, {"Checking Lock Out File...JOHN SMITHS Is NOT Locked Out"}, true);
  }
}

// Holds the change lock the way `lockout` does during a change.
class ChangeInProgress {
 public:
  explicit ChangeInProgress(const std::string& dir) : lock_(std::make_unique<lockout_db::ChangeLock>()) {
    EXPECT_EQ(lock_->take_exclusive((dir + "/VPLOKOUT.DAT").c_str()), lockout_db::ChangeLock::Taken::kHeld);
  }
  void end() { lock_.reset(); }

 private:
  std::unique_ptr<lockout_db::ChangeLock> lock_;
};

TEST(VorplundLockOut, ACheckWaitsForAChangeToFinish) {
  vpltest::TempDir dir;
  write_bbs(dir.path(), "JOHN SMITH");
  make_database(dir.path(), kListed);
  ChangeInProgress change(dir.path());
  const vpltest::Started started = vpltest::start(vpltest::program_path("vorplund"), kRunArgs, dir.path(), setup());
  ::usleep(400 * 1000);
  EXPECT_TRUE(vpltest::still_running(started)) << "the check waits while the directory is held";
  change.end();
  const RunResult r = vpltest::finish(started);
  EXPECT_EQ(r.exit_code, exit_code::kLockedOut) << r.out;
  EXPECT_EQ(plain_rows(r.out).at(5), "Checking Lock Out File...JOHN SMITH Is Locked Out");
}

// A change waits for the readers of the database as long as they take, and
// says once, after a second, what it waits for.
TEST(VorplundLockOut, AChangeWaitsForItsReadersAndSaysSo) {
  vpltest::TempDir dir;
  make_database(dir.path(), kListed);
  auto reader = std::make_unique<lockout_db::ChangeLock>();
  ASSERT_EQ(reader->take_shared(dir.file("VPLOKOUT.DAT").c_str(), std::nullopt), lockout_db::ChangeLock::Taken::kHeld);
  vpltest::ChildSetup setup;
  setup.capture_err = true;
  setup.timeout_seconds = 20;
  const vpltest::Started started = vpltest::start(vpltest::program_path("lockout"), {"add", "NEW"}, dir.path(), setup);
  ::usleep(1500 * 1000);
  EXPECT_TRUE(vpltest::still_running(started)) << "a change must not break a reader";
  reader.reset();
  const RunResult r = vpltest::finish(started);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "lockout: waiting for the lock-out files' readers to finish (they hold VPLOKOUT.LCK); the change goes on "
            "when they do\n");
  EXPECT_NE(lockout(dir.path(), {"list"}).out.find("NEW"), std::string::npos);
}

// Also from a node directory whose database files are links to the BBS
// directory's, where `lockout` changes them.
TEST(VorplundLockOut, AChangeThatOutlastsTheWaitFailsClosed) {
  for (const bool node : {false, true}) {
    SCOPED_TRACE(node ? "node directory" : "BBS directory");
    vpltest::TempDir bbs, node_dir;
    make_database(bbs.path(), kListed);
    const vpltest::TempDir& run_in = node ? node_dir : bbs;
    write_bbs(run_in.path(), "JOHN SMITHS");
    for (const char* f : {"VPLOKOUT.DAT", "VPLOKOUT.NDX"}) {
      if (node) {
        ASSERT_EQ(::symlink(bbs.file(f).c_str(), node_dir.file(f).c_str()), 0);
      }
    }
    ChangeInProgress change(bbs.path());
    ::setenv("VORPLUND_LOCKOUT_WAIT", "0", 1);
    expect_run(run_in, exit_code::kLockOutLock,
               {"Checking Lock Out File...", "VPLOKOUT.DAT is still locked after 0 s", kUnfinished,
                "lockout recover finishes it"});
    ::unsetenv("VORPLUND_LOCKOUT_WAIT");
  }
}

// An account that may only read the BBS directory and the database takes
// every lock it can get (the directory's flock, the change lock for
// reading; the change lock for writing needs the lock file opened for
// writing) and holds them: the check still answers at once, with no wait
// allowed.
TEST(VorplundLockOut, AReadOnlyAccountsLocksDoNotDelayTheCheck) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the reader as another account";
  vpltest::TempDir dir, control;
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(control.path().c_str(), 0777);
  write_bbs(dir.path(), "JOHN SMITH");
  make_database(dir.path(), kListed);
  const std::string held = control.file("held");
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    if (!vpltest::become_nobody()) ::_exit(1);
    const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const int lock_file = ::open(dir.file("VPLOKOUT.LCK").c_str(), O_RDONLY);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    const bool read_locked = ::fcntl(lock_file, F_OFD_SETLK, &whole) == 0;
    whole.l_type = F_WRLCK;
    const bool write_refused = ::fcntl(lock_file, F_OFD_SETLK, &whole) != 0;
    if (::flock(directory, LOCK_EX) != 0 || !read_locked || !write_refused) ::_exit(2);
    vpltest::write_file(held, "");
    ::pause();
    ::_exit(0);
  }
  while (!vpltest::file_exists(held) && ::waitpid(reader, nullptr, WNOHANG) == 0) ::usleep(10 * 1000);
  ASSERT_TRUE(vpltest::file_exists(held)) << "the reader could not take its locks";
  ::setenv("VORPLUND_LOCKOUT_WAIT", "0", 1);
  expect_run(dir, exit_code::kLockedOut, {"Checking Lock Out File...JOHN SMITH Is Locked Out"});
  ::unsetenv("VORPLUND_LOCKOUT_WAIT");
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
}

// A listed name stays listed through changes of other names: no run made
// while `lockout` adds and removes names may credit it.
TEST(VorplundLockOut, ChecksDuringChangesNeverCreditAListedName) {
  vpltest::TempDir dir, control;
  make_database(dir.path(), kListed);
  const std::string stop = control.file("stop");
  const pid_t changer = ::fork();
  ASSERT_GE(changer, 0);
  if (changer == 0) {
    for (int i = 0; i < 400 && !vpltest::file_exists(stop); ++i) {
      const std::string name = "CHANGING " + std::to_string(i % 7);
      lockout(dir.path(), {i % 2 ? "remove" : "add", name});
    }
    ::_exit(0);
  }
  for (int runs = 0; runs < 25; ++runs) {
    write_bbs(dir.path(), "JOHN SMITH");
    const RunResult r = run(vpltest::program_path("vorplund"), kRunArgs, dir.path());
    EXPECT_EQ(r.exit_code, exit_code::kLockedOut) << "run " << runs << ": " << r.out;
    EXPECT_EQ(vpltest::read_file(dir.file("SFUSERS.DAT")), bbs_users()) << "run " << runs;
    if (r.exit_code != exit_code::kLockedOut) break;
  }
  vpltest::write_file(stop, "");
  ::waitpid(changer, nullptr, 0);
}

TEST(VorplundLockOut, WithoutARecordFileThereIsNoLockOutLine) {
  vpltest::TempDir dir;
  write_bbs(dir.path(), "JOHN SMITH");
  const RunResult r = run(vpltest::program_path("vorplund"), kRunArgs, dir.path());
  EXPECT_EQ(r.exit_code, exit_code::kDone);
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
