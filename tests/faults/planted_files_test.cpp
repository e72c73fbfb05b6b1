// Root runs the programs in a BBS directory that another account (the
// attacker, here nobody) may write. The attacker plants a link, a FIFO or a
// link to a device at each path a program opens, creates, appends to or
// locks; the canary, a root-only file outside the BBS, must never be read
// into the output, written, replaced, or joined by a file created beside
// it. Each plant is made by the attacker's own process, so its links are
// the attacker's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbs_files.h"
#include "exit_codes.h"
#include "lockout_fixture.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using namespace exit_code;

// Read as a work file its first four bytes name caller 5, whose block the
// log holds; read as a log it names ROOT SECRET.
const std::string kCanary =
    vpltest::work_file(5) + "\r\nCALLER #5\r\n   ROOT SECRET called at 10:15\r\nPRIVATE MAIL 12\r\n";

// Runs `plant` in a child process that is the attacker's account.
void as_attacker(const std::function<void()>& plant) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!vpltest::become_nobody()) ::_exit(1);
    plant();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the attacker could not plant";
}

// The outside: the canary in a directory of root's alone.
class Outside {
 public:
  Outside() {
    vpltest::write_file(canary(), kCanary);
    ::chmod(canary().c_str(), 0600);
    ::stat(canary().c_str(), &before_);
  }
  std::string canary() const { return dir_.file("canary"); }
  std::string missing() const { return dir_.file("created"); }
  const std::string& path() const { return dir_.path(); }
  // "" when the outside is as it was, else what changed.
  std::string changes() const {
    struct stat now {};
    std::string found;
    if (::stat(canary().c_str(), &now) != 0 || vpltest::read_file(canary()) != kCanary ||
        now.st_mtim.tv_nsec != before_.st_mtim.tv_nsec || now.st_mtim.tv_sec != before_.st_mtim.tv_sec ||
        now.st_ino != before_.st_ino || (now.st_mode & 07777) != 0600)
      found += "canary changed; ";
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename() != "canary") found += entry.path().filename().string() + " created; ";
    return found;
  }

 private:
  vpltest::TempDir dir_;
  struct stat before_ {};
};

// A BBS directory the attacker owns and may write: caller 1 (JOHN SMITH)
// has a block, a record, a lock-out database without him and a display
// directory.
void write_bbs(const vpltest::TempDir& bbs) {
  vpltest::make_dir(bbs.file("DISPLAY"));
  vpltest::write_run_files(bbs.path(), 1, "CALLER #1\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 12\r\n",
                           vpltest::user_record("JOHN SMITH", 0, 300));
  const auto db = lockout_fixture::build({"SYSOP"});
  vpltest::write_file(bbs.file("VPLOKOUT.DAT"), db.dat);
  vpltest::write_file(bbs.file("VPLOKOUT.NDX"), db.ndx);
  vpltest::write_file(bbs.file("VPLOKOUT.LCK"), "");
  for (const auto& entry : fs::recursive_directory_iterator(bbs.path()))
    ASSERT_EQ(::lchown(entry.path().c_str(), vpltest::kNobody, vpltest::kNobody), 0);
  ASSERT_EQ(::chown(bbs.path().c_str(), vpltest::kNobody, vpltest::kNobody), 0);
  ::chmod(bbs.path().c_str(), 0755);
}

struct Plant {
  const char* what;
  std::function<void(const std::string& at, const Outside&)> make;
};

const std::vector<Plant>& plants() {
  static const std::vector<Plant> all = {
      {"a link to the canary", [](const std::string& at, const Outside& o) { ::symlink(o.canary().c_str(), at.c_str()); }},
      {"a link to a missing file outside",
       [](const std::string& at, const Outside& o) { ::symlink(o.missing().c_str(), at.c_str()); }},
      {"a link to a device", [](const std::string& at, const Outside&) { ::symlink("/dev/zero", at.c_str()); }},
      {"a FIFO", [](const std::string& at, const Outside&) { ::mkfifo(at.c_str(), 0666); }},
  };
  return all;
}

// Replaces `name` in `bbs` by the plant, as the attacker.
void plant_at(const vpltest::TempDir& bbs, const std::string& name, const Plant& plant, const Outside& outside) {
  as_attacker([&] {
    const std::string at = bbs.file(name);
    fs::remove_all(at);
    plant.make(at, outside);
  });
}

vpltest::ChildSetup bounded() {
  vpltest::ChildSetup setup;
  setup.timeout_seconds = 20;
  setup.env = {{"VORPLUND_LOCKOUT_WAIT", "0"}, {"VORPLUND_LOCK_WAIT", "0"}};
  return setup;
}

// What a program says of a path that is the attacker's link.
const std::string kAttackersLink = "is a link of account nobody (uid 65534)";

// Runs `program` in a fresh BBS directory, `bbs`, in which the attacker
// made `name` a link to `target`; standard error is captured.
vpltest::RunResult run_past_link(const vpltest::TempDir& bbs, const std::string& name, const std::string& target,
                                 const char* program, const std::vector<std::string>& args) {
  write_bbs(bbs);
  as_attacker([&] { ::symlink(target.c_str(), bbs.file(name).c_str()); });
  vpltest::ChildSetup setup = bounded();
  setup.capture_err = true;
  return vpltest::run(vpltest::program_path(program), args, bbs.path(), setup);
}

class PlantedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the programs as root and the attacker as another account";
  }
};

// Every path of a credit run: the run ends with the code of a failed open
// of that file (the screen's own failure still ends in 0), and says why.
TEST_F(PlantedFiles, ACreditRunNeverReachesOutsideTheBbs) {
  const std::map<std::string, int> paths = {
      {"vorplund.tmp", kWorkFileOpen},   {"callers.log", kCallersLogOpen}, {"SFUSERS.DAT", kUserFileOpen},
      {"VPLOKOUT.DAT", kLockOutOpen},    {"VPLOKOUT.NDX", kLockOutOpen},   {"VPLOKOUT.LCK", kLockOutLock},
      {"DISPLAY/1.BBS", kDone},          {"DISPLAY", kDone},
  };
  for (const auto& [name, exit_code] : paths) {
    for (const Plant& plant : plants()) {
      SCOPED_TRACE(name + ": " + plant.what);
      Outside outside;
      vpltest::TempDir bbs;
      write_bbs(bbs);
      plant_at(bbs, name, plant, outside);
      const auto run = vpltest::run(vpltest::program_path("vorplund"), {"/q", "/s", "/rprv1", "/dDISPLAY"},
                                    bbs.path(), bounded());
      EXPECT_EQ(run.exit_code, exit_code) << run.out;
      EXPECT_EQ(outside.changes(), "");
      EXPECT_EQ(run.out.find("ROOT SECRET"), std::string::npos) << run.out;
      const bool refused = run.out.find(kAttackersLink) != std::string::npos ||
                           run.out.find("not a regular file") != std::string::npos ||
                           run.out.find("Not a directory") != std::string::npos;
      EXPECT_TRUE(refused) << run.out;
    }
  }
}

// The lock-out tool's change: the database files and the change lock.
TEST_F(PlantedFiles, ALockoutChangeNeverReachesOutsideTheBbs) {
  for (const char* name : {"VPLOKOUT.DAT", "VPLOKOUT.NDX", "VPLOKOUT.LCK"}) {
    for (const Plant& plant : plants()) {
      SCOPED_TRACE(std::string(name) + ": " + plant.what);
      Outside outside;
      vpltest::TempDir bbs;
      write_bbs(bbs);
      plant_at(bbs, name, plant, outside);
      const auto run = vpltest::run(vpltest::program_path("lockout"), {"add", "ZED"}, bbs.path(), bounded());
      EXPECT_NE(run.exit_code, 0) << run.out;
      EXPECT_NE(run.exit_code, 128 + SIGKILL) << "the change waited for ever";
      EXPECT_EQ(outside.changes(), "");
    }
  }
}

// The directory named by -C: another account's link to a directory outside
// must not become the database directory; root's own link still does.
TEST_F(PlantedFiles, ALockoutDirectoryThatIsAnotherAccountsLinkIsRefused) {
  Outside outside;
  vpltest::TempDir bbs;
  const auto run = run_past_link(bbs, "db", outside.path(), "lockout", {"-C", "db", "create"});
  EXPECT_EQ(run.exit_code, 2) << run.err;
  EXPECT_NE(run.err.find(kAttackersLink), std::string::npos) << run.err;
  EXPECT_EQ(outside.changes(), "");

  vpltest::TempDir own;
  ASSERT_EQ(::symlink(own.path().c_str(), bbs.file("mine").c_str()), 0);
  const auto followed = vpltest::run(vpltest::program_path("lockout"), {"-C", "mine", "create"}, bbs.path(), bounded());
  EXPECT_EQ(followed.exit_code, 0) << followed.out;
  EXPECT_TRUE(fs::exists(own.file("VPLOKOUT.DAT")));
}

// The files named after vorplund's own options: the run log appended to
// and the screen shown. The refusal names the link and its owner, as every
// other failed open does.
TEST_F(PlantedFiles, AFileNamedOnTheCommandLineThatIsAnotherAccountsLinkIsRefused) {
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"--log", "y.log", "/q", "/rprv1"}, kDone},
      {{"--show", "y.log"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Outside outside;
    vpltest::TempDir bbs;
    const auto run = run_past_link(bbs, "y.log", outside.canary(), "vorplund", c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(bbs.file("y.log") + " " + kAttackersLink), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("ROOT SECRET"), std::string::npos) << run.out;
    EXPECT_EQ(outside.changes(), "");
  }
}

// A name list to import that is the attacker's link to a root-only file:
// none of its lines may become listed names.
TEST_F(PlantedFiles, AnImportedListThatIsAnotherAccountsLinkIsRefused) {
  vpltest::TempDir outside;
  const std::string secret = outside.file("names");
  vpltest::write_file(secret, "ROOT SECRET\n");
  ::chmod(secret.c_str(), 0600);
  vpltest::TempDir bbs;
  const auto run = run_past_link(bbs, "list.txt", secret, "lockout", {"import", "list.txt"});
  EXPECT_EQ(run.exit_code, 2) << run.out;
  const auto list = vpltest::run(vpltest::program_path("lockout"), {"list"}, bbs.path(), bounded());
  EXPECT_EQ(list.out.find("ROOT SECRET"), std::string::npos) << list.out;
}

}  // namespace
