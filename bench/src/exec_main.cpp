// vpl-bench-exec REPORT_FD PROGRAM [ARG...]
//
// Runs PROGRAM and writes "<nanoseconds> <peak RSS KiB> <wait status>\n" to
// REPORT_FD once it has ended; exits with PROGRAM's exit code.
//
// Linux carries the peak resident size of the image a process had before
// exec over into the process's own peak. A child started straight from the
// large benchmark driver would thus show the driver's size; started from
// this small static program it shows its own. The clock runs here too, so
// this program's own start-up is not part of the time.
//
// Plain system calls only: a static binary with stdio or the C++ library
// would be larger than some of the programs it measures.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "decimal.h"

extern char** environ;

namespace {

long long now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 127;
    int report = std::atoi(argv[1]);
    fcntl(report, F_SETFD, FD_CLOEXEC);

    long long start = now_ns();
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0)
        return 127;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    long long took = now_ns() - start;

    char line[80];
    char* at = line;
    at += bench::put_decimal(static_cast<std::uint64_t>(took), at);
    *at++ = ' ';
    at += bench::put_decimal(static_cast<std::uint64_t>(usage.ru_maxrss), at);
    *at++ = ' ';
    at += bench::put_decimal(static_cast<std::uint64_t>(status), at);
    *at++ = '\n';
    if (write(report, line, static_cast<std::size_t>(at - line)) < 0)
        return 127;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
