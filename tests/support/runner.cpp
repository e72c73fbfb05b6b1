#include "runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "argv.h"

namespace vpltest {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The inherited environment with `env`'s entries set over it.
std::vector<std::string> environment_with(const EnvList& env) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    for (const auto& kv : env) overridden = overridden || kv.first == name;
    if (!overridden) out.push_back(entry);
  }
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// A descriptor reading `input` from its start: an anonymous file, so that
// a long input never blocks the parent.
int input_from(const std::string& input) {
  if (input.empty()) return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int fd = ::memfd_create("vpltest-input", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0)
    fail("standard input");
  return fd;
}

struct Pipe {
  int read = -1, write = -1;
};

Pipe make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) fail("pipe");
  return {ends[0], ends[1]};
}

// What the child does between fork and exec; async-signal-safe calls only.
// `err` is -1 when standard error stays the parent's.
[[noreturn]] void exec_child(const std::string& program, Argv& argv, Argv& envp, const std::string& cwd,
                             const ChildSetup& setup, int in, int out, int err) {
  const rlimit size_limit{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || (err >= 0 && ::dup2(err, 2) < 0)) ::_exit(126);
  // A closed output is to end the program by SIGPIPE unless it handles it.
  ::signal(SIGPIPE, SIG_DFL);
  if (setup.unprivileged && ::geteuid() == 0 && !become_nobody()) ::_exit(126);
  if (setup.file_size_limit >= 0 && ::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(126);
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  ::execve(program.c_str(), argv.argv(), envp.argv());
  ::_exit(127);
}

// Reads what is ready on `fd` into `text`; false at its end.
bool read_some(int fd, std::string& text) {
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) text.append(buffer, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

double now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Collects both outputs until they end; kills the child once `deadline`
// (a time of now()) has passed.
void collect(const Started& child, double deadline, RunResult& result) {
  pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  bool killed = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const double left = deadline - now();
    if (left <= 0 && !killed) {
      ::kill(child.pid, SIGKILL);
      killed = true;
    }
    const int ready = ::poll(fds, 2, killed ? -1 : static_cast<int>(left * 1000) + 1);
    if (ready < 0 && errno != EINTR) fail("poll");
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0 || read_some(fds[i].fd, *texts[i])) continue;
      ::close(fds[i].fd);
      fds[i].fd = -1;
    }
  }
}

// Waits for the child to end (its outputs may be closed or not captured at
// all), killing it once `deadline` has passed.
int wait_for(pid_t pid, double deadline) {
  int status = 0;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) fail("waitpid");
    if (now() >= deadline) ::kill(pid, SIGKILL);  // the next round collects it
    const timespec pause{0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

bool become_nobody() { return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

std::string program_path(const std::string& name) {
  const char* bin = std::getenv("VPL_BIN");
  if (bin == nullptr || *bin == '\0') throw std::runtime_error("VPL_BIN is not set");
  return std::string(bin) + "/" + name;
}

Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const ChildSetup& setup) {
  // Everything the child needs is built before the fork.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  Argv argv(std::move(words));
  Argv envp(environment_with(setup.env));
  const int in = input_from(setup.input);
  const Pipe out = make_pipe();
  const Pipe err = setup.capture_err ? make_pipe() : Pipe{};
  if (setup.closed_output) ::close(out.read);

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) exec_child(program, argv, envp, cwd, setup, in, out.write, err.write);
  for (int fd : {in, out.write, err.write})
    if (fd >= 0) ::close(fd);
  return Started{pid, setup.closed_output ? -1 : out.read, err.read, setup.timeout_seconds};
}

RunResult finish(const Started& child) {
  RunResult result;
  const double deadline = now() + child.timeout_seconds;
  collect(child, deadline, result);
  const int status = wait_for(child.pid, deadline);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool still_running(const Started& child) {
  siginfo_t info = {};
  // WNOWAIT leaves an ended child for `finish` to collect.
  return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const ChildSetup& setup) {
  return finish(start(program, args, cwd, setup));
}

RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const EnvList& env) {
  ChildSetup setup;
  setup.env = env;
  return run(program, args, cwd, setup);
}

}  // namespace vpltest
