/*
 * Runs programs as child processes and collects their output and exit code, next to small helpers
 * for scratch directories and whole files. run() is start() followed by finish(): start() forks
 * the child with its standard output on a pipe and returns the pid and the read end, and finish()
 * drains that pipe and reaps the child. still_running() may be asked between the two, but not
 * afterwards, when the pid is no longer the child's. System call failures in the parent are
 * thrown; in the child, a failed set-up step ends in exit code 126 and a failed exec in 127.
 */
#include "support.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vpltest {

namespace {

// The text comes from errno, so call this straight after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vpltest.XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // Tests may leave read-only files or directories behind; give the owner
  // write access back so that everything can be removed.
  std::error_code ec;
  // The iterator enters a directory only on the next increment, after its permissions have been
  // widened below. Errors go to ec because a destructor must not throw.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed open leaves the stream in a failed state in which write() does nothing, so this check
  // covers the open as well.
  if (!out) fail("write " + path);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as an empty string; file_exists() tells the two apart.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void make_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) fail("mkdir " + path);
}

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::string shown_path(const std::string& name, const std::string& dir) {
  // Both forms are absolute with links resolved. canonical() throws if dir does not exist, but
  // name is only appended and need not exist.
  const std::filesystem::path base = dir.empty() ? std::filesystem::current_path() : std::filesystem::canonical(dir);
  return (base / name).string();
}

std::string program_path(const std::string& name) {
  const char* bin = std::getenv("VPL_BIN");
  if (bin == nullptr || *bin == '\0') throw std::runtime_error("VPL_BIN is not set");
  return std::string(bin) + "/" + name;
}

Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const ChildSetup& setup) {
  // Everything the child needs is built before the fork, so that the child
  // only calls async-signal-safe functions.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool overridden = false;
    // An inherited entry gives way to one of the same name in setup.env. Two entries of one name
    // would leave it to the child which of them it sees.
    for (const auto& kv : setup.env) overridden = overridden || kv.first == name;
    if (!overridden) env_text.push_back(entry);
  }
  for (const auto& [name, value] : setup.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into env_text, which must not grow from here on; the same holds for
  // arg_text below.
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_text{program};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool drop = setup.unprivileged && ::geteuid() == 0;
  const rlimit size_limit{static_cast<rlim_t>(setup.file_size_limit), static_cast<rlim_t>(setup.file_size_limit)};

  int out_pipe[2];
  if (::pipe(out_pipe) != 0) fail("pipe");
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in < 0 || ::dup2(null_in, 0) < 0 || ::dup2(out_pipe[1], 1) < 0) ::_exit(126);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    // The user id goes last: once it is dropped, the process may no longer change its groups.
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
    if (setup.file_size_limit >= 0 && ::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(126);
    // This comes before execve, so a relative program path is looked up from cwd.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  return Started{pid, out_pipe[0]};
}

RunResult finish(const Started& child) {
  RunResult result;
  char buffer[65536];
  for (;;) {
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    ssize_t n = ::read(child.out_fd, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(child.out_fd);
  int status = 0;
  while (::waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool still_running(const Started& child) {
  siginfo_t info = {};
  // WNOWAIT leaves an ended child for finish() to reap. With WNOHANG, waitid also returns 0 when
  // nothing has ended, and only si_pid staying 0 tells that case.
  return ::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const EnvList& env) {
  ChildSetup setup;
  setup.env = env;
  return finish(start(program, args, cwd, setup));
}

}  // namespace vpltest
