#include "runner.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support.h"

namespace lockout_test {

Started start(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
              const std::string& input, bool unprivileged) {
  Started started;
  started.io = std::make_unique<vpltest::TempDir>();
  const vpltest::TempDir& io = *started.io;
  const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
  vpltest::write_file(in, input);
  std::vector<std::string> text{program};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const bool drop = unprivileged && ::geteuid() == 0;

  started.pid = ::fork();
  if (started.pid < 0) throw std::runtime_error("fork failed");
  if (started.pid == 0) {
    const int fds[3] = {::open(in.c_str(), O_RDONLY), ::open(out.c_str(), O_WRONLY | O_CREAT, 0600),
                        ::open(err.c_str(), O_WRONLY | O_CREAT, 0600)};
    for (int i = 0; i < 3; ++i)
      if (fds[i] < 0 || ::dup2(fds[i], i) < 0) ::_exit(126);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(126);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return started;
}

Outcome finish(Started& started) {
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  Outcome result;
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = vpltest::read_file(started.io->file("out"));
  result.err = vpltest::read_file(started.io->file("err"));
  started.io.reset();
  return result;
}

bool still_running(const Started& started) {
  siginfo_t info{};
  // WNOWAIT leaves the ended child for `finish` to collect.
  return ::waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::string& input, bool unprivileged) {
  Started started = start(program, args, cwd, input, unprivileged);
  return finish(started);
}

Outcome lockout(const std::string& cwd, const std::vector<std::string>& args, const std::string& input) {
  return run(vpltest::program_path("lockout"), args, cwd, input);
}

std::vector<std::string> plain_rows(const std::string& out) {
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n') {
      rows.emplace_back();
      column = 0;
    } else if (out[i] == '\r') {
      column = 0;
    } else {
      std::string& row = rows.back();
      if (column < row.size()) row[column] = out[i];
      else row += out[i];
      ++column;
    }
  }
  return rows;
}

}  // namespace lockout_test
