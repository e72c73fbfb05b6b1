#include "terminal_modes.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace con_detail {

namespace {

termios saved_modes;
volatile std::sig_atomic_t modes_saved = 0;
volatile std::sig_atomic_t terminal_drawn = 0;

constexpr char kColourReset[] = "\x1b[0m\r\n";  // the line end is optional

void restore_and_die(int signal_number) {
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

// Screen output that cannot be delivered (a closed pipe, a full log disk)
// is dropped: the run goes on, and the error number the program is about
// to report is left as it was.
void write_fully(int fd, const char* data, std::size_t size) {
  const int saved_errno = errno;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  errno = saved_errno;
}

void enter_raw_keys() {
  if (modes_saved || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_modes) != 0) return;
  termios raw = saved_modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) modes_saved = 1;
}

void note_drawn_terminal() { terminal_drawn = 1; }

void restore_terminal(bool end_line) {
  const int saved_errno = errno;
  if (modes_saved) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    modes_saved = 0;
  }
  if (terminal_drawn) {
    write_fully(STDOUT_FILENO, kColourReset, sizeof kColourReset - (end_line ? 1 : 3));
    terminal_drawn = 0;
  }
  errno = saved_errno;
}

void install_signal_restore() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = restore_and_die;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace con_detail
