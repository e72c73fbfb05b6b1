#include "lockout_directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "dosfile.h"

namespace lockout_wait {

long wait_seconds() {
  constexpr long kDefault = 10;
  const char* text = std::getenv("VORPLUND_LOCKOUT_WAIT");
  if (text == nullptr || *text < '0' || *text > '9') return kDefault;
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(text, &end, 10);
  // A day is far more than any change takes; larger values are typing errors.
  if (*end != '\0' || errno != 0 || seconds > 86400) return kDefault;
  return seconds;
}

}  // namespace lockout_wait

LockoutDirectoryLock::~LockoutDirectoryLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The directory that holds the file `path` finally names, or "." when the
// path cannot be resolved (the open that follows then reports why).
std::string real_directory_of(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return ".";
  std::string directory(real);
  std::free(real);
  const std::size_t slash = directory.rfind('/');
  return slash == 0 ? "/" : directory.substr(0, slash);
}

}  // namespace

LockoutDirectoryLock::Taken LockoutDirectoryLock::take(const char* data_file, long seconds) {
  const std::string directory = real_directory_of(dosfile::native_path(data_file));
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return Taken::kFailed;
  // A non-blocking try, repeated: a blocking flock could not be given up
  // at the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return Taken::kHeld;
    if (errno != EWOULDBLOCK && errno != EINTR) return Taken::kFailed;
    if (std::chrono::steady_clock::now() >= deadline) return Taken::kStillChanging;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
