#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace bench {

namespace {

constexpr std::size_t kKeptOutput = 8192;

// The process group of the command running now. Commands run in a group of
// their own (so that a timeout kills the command with its starter), which
// also keeps a Ctrl-C at the terminal from reaching them: the driver passes
// it on before it ends.
volatile sig_atomic_t running_group = 0;

extern "C" void pass_on_signal(int sig)
{
    if (running_group > 0)
        ::kill(-static_cast<pid_t>(running_group), SIGKILL);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install_signal_handlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::signal(sig, pass_on_signal);
}

// Every child runs in the C locale, so that the reference tools take their
// fastest paths and sort in byte order, and with a terminal type set for
// the programs that draw on a terminal.
std::vector<std::string> child_environment()
{
    std::vector<std::string> env;
    bool have_term = false;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        if (entry.rfind("LC_", 0) == 0 || entry.rfind("LANG=", 0) == 0)
            continue;
        have_term = have_term || entry.rfind("TERM=", 0) == 0;
        env.push_back(std::move(entry));
    }
    env.emplace_back("LC_ALL=C");
    if (!have_term)
        env.emplace_back("TERM=xterm");
    return env;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// The parent's ends of the child's output: for a terminal the master side
// (the slave stays open in the parent until the child is gone, so reads
// never fail early with EIO), for a capture the pipe's read end.
struct OutputChannel {
    Fd read_end;
    Fd child_end;
    std::string error;
};

bool set_cloexec_nonblock(int fd, bool nonblock)
{
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0)
        return false;
    if (nonblock) {
        int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0)
            return false;
    }
    return true;
}

OutputChannel open_terminal()
{
    OutputChannel ch;
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ch.error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0)
            ::close(master);
        return ch;
    }
    ch.read_end.reset(master);
    const char* slave_name = ::ptsname(master);
    int slave = slave_name != nullptr ? ::open(slave_name, O_RDWR | O_NOCTTY) : -1;
    if (slave < 0) {
        ch.error = std::string("cannot open the pseudo-terminal's slave: ") + std::strerror(errno);
        return ch;
    }
    ch.child_end.reset(slave);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &size);
    if (!set_cloexec_nonblock(master, true) || !set_cloexec_nonblock(slave, false))
        ch.error = std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno);
    return ch;
}

OutputChannel open_capture()
{
    OutputChannel ch;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ch.error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return ch;
    }
    ch.read_end.reset(fds[0]);
    ch.child_end.reset(fds[1]);
    if (!set_cloexec_nonblock(fds[0], true))
        ch.error = std::string("cannot set up the pipe: ") + std::strerror(errno);
    return ch;
}

// Reads what is there without blocking; keeps the tail when asked.
// Returns false once the channel is at its end.
bool drain(int fd, std::string* kept)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (kept != nullptr) {
                kept->append(buf, static_cast<std::size_t>(n));
                if (kept->size() > 2 * kKeptOutput)
                    kept->erase(0, kept->size() - kKeptOutput);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

// The small starter that runs every command and measures it.
std::string exec_helper()
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "vpl-bench-exec";
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "vpl-bench-exec";
}

// The starter's report: "<nanoseconds> <peak RSS KiB> <wait status>".
bool read_report(int fd, RunResult& result)
{
    char buf[128];
    std::size_t used = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf + used, sizeof buf - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    buf[used] = '\0';
    char* end = nullptr;
    long long ns = std::strtoll(buf, &end, 10);
    if (end == buf)
        return false;
    char* rss_end = nullptr;
    long rss = std::strtol(end, &rss_end, 10);
    if (rss_end == end)
        return false;
    int status = static_cast<int>(std::strtol(rss_end, nullptr, 10));
    result.seconds = static_cast<double>(ns) / 1e9;
    result.max_rss_kib = rss;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    return true;
}

} // namespace

bool is_executable(const std::string& argv0)
{
    if (argv0.find('/') != std::string::npos)
        return ::access(argv0.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && ::access((dir + "/" + argv0).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

RunResult run_process(const Invocation& command)
{
    RunResult result;
    OutputChannel channel;
    if (command.output == Output::Terminal)
        channel = open_terminal();
    else if (command.output == Output::Capture)
        channel = open_capture();
    if (!channel.error.empty()) {
        result.error = channel.error;
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!command.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, command.stdin_path.c_str(), O_RDONLY, 0);
    if (command.output == Output::Null) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, channel.child_end.get(), 1);
        posix_spawn_file_actions_adddup2(&actions, channel.child_end.get(), 2);
    }

    // The report pipe's write end goes to the starter as descriptor 3; it is
    // kept above the standard descriptors so that the dup2 is a real one and
    // clears close-on-exec.
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        result.error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return result;
    }
    Fd report_read(pipe_fds[0]);
    Fd report_write(::fcntl(pipe_fds[1], F_DUPFD_CLOEXEC, 10));
    ::close(pipe_fds[1]);
    posix_spawn_file_actions_adddup2(&actions, report_write.get(), 3);

    // Starter and command get a process group of their own, so that a
    // command that runs too long is killed together with its starter.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<std::string> args = {exec_helper(), "3"};
    args.insert(args.end(), command.argv.begin(), command.argv.end());
    std::vector<std::string> env = child_environment();
    std::vector<char*> argv = c_strings(args);
    std::vector<char*> envp = c_strings(env);

    install_signal_handlers();
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    report_write.reset();
    if (rc != 0) {
        result.error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;
    running_group = pid;

    // A pidfd becomes readable the moment the child ends, which stops the
    // clock without polling and without depending on the child's output.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.get() < 0) {
        result.error = std::string("pidfd_open: ") + std::strerror(errno);
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        running_group = 0;
        return result;
    }
    std::string* kept = command.output == Output::Capture || command.output == Output::Terminal ? &result.output : nullptr;
    auto deadline = start + std::chrono::duration<double>(command.timeout_seconds);
    for (;;) {
        pollfd fds[2] = {{pidfd.get(), POLLIN, 0}, {channel.read_end.get(), POLLIN, 0}};
        nfds_t count = channel.read_end.get() >= 0 ? 2 : 1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP)) != 0)
            drain(channel.read_end.get(), kept);
        if ((fds[0].revents & POLLIN) != 0)
            break;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    running_group = 0;
    auto end = std::chrono::steady_clock::now();
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.max_rss_kib = usage.ru_maxrss;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    // The starter's figures are the command's own; without a report (the
    // command could not be started) the exit code above says 127.
    if (!read_report(report_read.get(), result) && result.exit_code == 127 && !result.timed_out) {
        result.started = false;
        result.error = "cannot start " + command.argv[0];
    }

    // What the child left in the channel after its exit.
    channel.child_end.reset();
    if (channel.read_end.get() >= 0)
        drain(channel.read_end.get(), kept);
    if (kept != nullptr && kept->size() > kKeptOutput)
        kept->erase(0, kept->size() - kKeptOutput);
    return result;
}

} // namespace bench
