// The kit's runner itself, on the shell: what the tests rely on when they
// read a program's exit code and output.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "runner.h"

namespace {

struct Case {
  const char* what;
  std::string script;
  vpltest::ChildSetup setup;
  int exit_code;
  std::string out, err;
};

// Every setup made here carries KIT_TEST, which the first case echoes after its input to show that
// setup.env reaches the child.
vpltest::ChildSetup with(const std::string& input, bool capture_err, int timeout_seconds = 300) {
  vpltest::ChildSetup setup;
  setup.input = input;
  setup.capture_err = capture_err;
  setup.timeout_seconds = timeout_seconds;
  setup.env = {{"KIT_TEST", "set"}};
  return setup;
}

TEST(Runner, ExitCodeOutputInputEnvironmentAndTimeLimit) {
  // 200000 bytes are more than a Linux pipe holds by default (65536), so cat would block for good
  // if its output were read only after it exits. A death by signal is expected as 128 plus the
  // signal number, 143 for SIGTERM.
  const Case cases[] = {
      {"input and output", "cat; echo \"$KIT_TEST\"", with(std::string(200000, 'x'), false), 0,
       std::string(200000, 'x') + "set\n", ""},
      {"error captured apart", "echo out; echo err >&2; exit 3", with("", true), 3, "out\n", "err\n"},
      {"killed by a signal", "kill -TERM $$", with("", false), 128 + SIGTERM, "", ""},
      {"past the time limit", "exec sleep 30", with("", false, 1), 128 + SIGKILL, "", ""},
  };
  for (const Case& c : cases) {
    const vpltest::RunResult r = vpltest::run("/bin/sh", {"-c", c.script}, ".", c.setup);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(Runner, ClosedOutputAndSideBySide) {
  vpltest::ChildSetup closed;
  closed.closed_output = true;
  // echo is built into the shell, so the shell itself is killed by SIGPIPE: 128 + 13 = 141.
  EXPECT_EQ(vpltest::run("/bin/sh", {"-c", "echo x"}, ".", closed).exit_code, 128 + SIGPIPE);

  const vpltest::Started slow = vpltest::start("/bin/sh", {"-c", "sleep 1; echo done"}, ".", with("", false));
  // This must be asked within the script's one second of sleep, and before finish(), which waits
  // for the child.
  EXPECT_TRUE(vpltest::still_running(slow));
  const vpltest::RunResult r = vpltest::finish(slow);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "done\n");
}

}  // namespace
