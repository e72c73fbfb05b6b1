// lockout killed (SIGKILL, which nothing can catch) at random moments of a
// repair, an import, an add and a remove, then `lockout recover`: nothing
// of the change is left in the directory but the database itself, its
// change lock and repair's copies of the old pair, and the database
// verifies sound with the old list or the new one.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lockout_fixture.h"
#include "runner.h"

namespace lockout_test {
namespace {

constexpr int kNames = 5000;
constexpr int kKillsPerCommand = 10;

std::string name_of(int i) { return "CALLER " + std::to_string(100000 + i * 7); }

std::set<std::string> entries_of(const vpltest::TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

struct Command {
  const char* what;
  std::vector<std::string> args;
};

class InterruptedChanges : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back(name_of(i));
    database_ = lockout_fixture::build(names, 105);
    std::string list;
    for (int i = 0; i < kNames; ++i) list += name_of(kNames + i) + "\n";
    vpltest::write_file(list_dir_.file("more.txt"), list);
  }

  void install(const vpltest::TempDir& dir) const {
    vpltest::write_file(dir.file("VPLOKOUT.DAT"), database_.dat);
    vpltest::write_file(dir.file("VPLOKOUT.NDX"), database_.ndx);
  }

  // How long the command takes when nothing stops it.
  std::chrono::microseconds clean_run(const Command& command) const {
    vpltest::TempDir dir;
    install(dir);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lockout(dir.path(), command.args).exit_code, 0) << command.what;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  }

  void kill_at(const Command& command, std::chrono::microseconds after) const {
    vpltest::TempDir dir;
    install(dir);
    const vpltest::Started child = vpltest::start(vpltest::program_path("lockout"), command.args, dir.path(), setup());
    std::this_thread::sleep_for(after);
    ::kill(child.pid, SIGKILL);
    vpltest::finish(child);
    const RunResult recovered = lockout(dir.path(), {"recover"});
    EXPECT_EQ(recovered.exit_code, 0) << recovered.out << recovered.err;
    std::set<std::string> allowed = {"VPLOKOUT.DAT", "VPLOKOUT.NDX", "VPLOKOUT.LCK", "VPLOKOUT.DAT.bak",
                                     "VPLOKOUT.NDX.bak"};
    for (const std::string& entry : entries_of(dir)) EXPECT_EQ(allowed.count(entry), 1u) << entry << " is left";
    const RunResult verified = lockout(dir.path(), {"verify"});
    EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  }

  lockout_fixture::Database database_;
  vpltest::TempDir list_dir_;
};

TEST_F(InterruptedChanges, RecoverLeavesNothingOfAChangeKilledAnywhere) {
  const Command commands[] = {
      {"repair", {"repair"}},
      {"import", {"import", list_dir_.file("more.txt")}},
      {"add", {"add", "ZED", "ALAN"}},
      {"remove", {"remove", name_of(1), name_of(kNames - 1)}},
  };
  std::mt19937 random(24);
  for (const Command& command : commands) {
    const auto duration = clean_run(command);
    for (int kill = 0; kill < kKillsPerCommand; ++kill) {
      const auto after = std::chrono::microseconds(random() % (duration.count() + 1));
      SCOPED_TRACE(std::string(command.what) + " killed after " + std::to_string(after.count()) + " us of " +
                   std::to_string(duration.count()));
      kill_at(command, after);
    }
  }
}

}  // namespace
}  // namespace lockout_test
