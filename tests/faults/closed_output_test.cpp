// Standard output that nobody reads any more: the BBS's batch file pipes
// the program's text into a logger that has already ended. Writing the
// screen text then fails, but the run's work is done or still to do either
// way: it must end with its own exit code, not be killed by the broken pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bbs_files.h"
#include "support.h"

extern char** environ;

namespace {


// Runs the program in `dir` with standard output a pipe whose reading end is
// already closed and standard input /dev/null; returns the wait status.
int run_with_closed_output(const std::string& program, std::vector<std::string> args, const std::string& dir) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  close(ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  close(ends[1]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  EXPECT_EQ(spawned, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ClosedOutput, TheRunEndsWithItsOwnExitCode) {
  vpltest::TempDir dir;
  vpltest::write_file(dir.file("vorplund.tmp"), vpltest::bytes({5, 0, 0, 0}));
  vpltest::write_file(dir.file("callers.log"), "CALLER #5\r\n   JOHN SMITH called at 10:15\r\nPRIVATE MAIL 12\r\n");
  vpltest::write_file(dir.file("sfusers.dat"), vpltest::user_record("SYSOP", 0, 1) + vpltest::user_record("JOHN SMITH", 0, 300));

  const int status = run_with_closed_output(vpltest::program_path("vorplund"), {"/rprv2"}, dir.path());

  EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string users = vpltest::read_file(dir.file("sfusers.dat"));
  EXPECT_EQ(static_cast<unsigned char>(users[315 + 116]), 302 & 0xFF);
}

}  // namespace
