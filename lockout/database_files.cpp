#include "database_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dosfile.h"
#include "link_rule.h"

namespace lockout {
namespace {

std::string with_reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

FileNames names_of(const char* dos_name, std::size_t status_offset, dosfile::NameSeen& seen) {
  FileNames names;
  names.live = dosfile::native_path(dos_name, seen);
  names.status_offset = status_offset;
  return names;
}

// The two names, and what the walks that found them saw of each.
DatabaseNames database_names(dosfile::NameSeen (&seen)[2]) {
  return {names_of(kDataFileName, kDataStatusOffset, seen[0]), names_of(kIndexFileName, kIndexStatusOffset, seen[1])};
}

// Opens a regular file without following a link; O_NONBLOCK keeps a planted
// FIFO from blocking the open. Returns the descriptor or -1 with errno set.
int open_regular(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// What an lstat of a live name found (a link is not followed).
struct NameStatus {
  bool exists = false;
  mode_t mode = 0;
};

NameStatus status_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, st.st_mode};
}

// The walk that found the name has looked at it as written, most often.
NameStatus status_of(const std::string& path, const dosfile::NameSeen& seen) {
  if (!seen.looked) return status_of(path);
  return {seen.error == 0, static_cast<mode_t>(seen.mode)};
}

// Replaces a live name that is a symbolic link by the file it leads to, as
// vorplund's check reaches it. Returns "" or why not.
std::string follow_link(FileNames& file) {
  const std::string real = link_rule::real_path(file.live);
  if (!real.empty()) {
    file.live = real;
    return "";
  }
  if (std::string note = link_rule::refusal_note(); !note.empty()) return note;
  if (std::string note = dosfile::dangling_link_note(file.live.c_str()); !note.empty()) return note;
  return with_reason(file.live, errno);
}

// Why no change may go through a live name, from what its lstat found.
std::string live_file_fault(const std::string& live, const NameStatus& status) {
  if (!status.exists) return "";
  if (S_ISLNK(status.mode)) {
    const std::string real = link_rule::real_directory(live);
    return live + " is a symbolic link; lockout changes no database through a link: run it in the " +
           "directory the link points to" + (real.empty() ? std::string() : " (lockout -C " + real + ")");
  }
  if (!S_ISREG(status.mode)) return live + " is not a regular file";
  return "";
}

}  // namespace

DatabaseNames database_names() {
  dosfile::NameSeen seen[2];
  return database_names(seen);
}

bool file_exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

bool regular_file_exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string live_files_fault(const DatabaseNames& names) {
  for (const FileNames* file : {&names.data, &names.index}) {
    if (std::string why = live_file_fault(file->live, status_of(file->live)); !why.empty()) return why;
  }
  return "";
}

std::string reach_for_reading(DatabaseNames& names, bool& data_exists) {
  dosfile::NameSeen seen[2];
  names = database_names(seen);
  FileNames* const files[] = {&names.data, &names.index};
  // One look at each name tells a link, a fault and whether it exists;
  // only a name replaced by the file its link leads to is looked at again.
  NameStatus status[] = {status_of(names.data.live, seen[0]), status_of(names.index.live, seen[1])};
  for (std::size_t i = 0; i < 2; ++i) {
    if (!status[i].exists || !S_ISLNK(status[i].mode)) continue;
    if (std::string why = follow_link(*files[i]); !why.empty()) return why;
    status[i] = status_of(files[i]->live);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (std::string why = live_file_fault(files[i]->live, status[i]); !why.empty()) return why;
  }
  data_exists = status[0].exists;
  return "";
}

std::string read_file_bytes(const std::string& path, Bytes& bytes) {
  bytes.clear();
  const int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return errno == EINVAL || errno == ELOOP ? path + ": not a regular file" : with_reason(path, errno);
  struct stat st{};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::string why;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = with_reason(path, errno);
      break;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return why;
}

std::string read_database(const DatabaseNames& names, Bytes& data, Bytes& index) {
  if (std::string why = read_file_bytes(names.data.live, data); !why.empty()) return why;
  return read_file_bytes(names.index.live, index);
}

bool read_status_bits(const std::string& path, std::size_t offset, std::uint16_t& bits) {
  const int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return false;
  std::uint8_t raw[2];
  const bool ok = ::pread(fd, raw, 2, static_cast<off_t>(offset)) == 2;
  ::close(fd);
  if (ok) bits = static_cast<std::uint16_t>(raw[0] | raw[1] << 8);
  return ok;
}

std::string write_status_bits(const std::string& path, std::size_t offset, std::uint16_t bits) {
  const int fd = open_regular(path, O_WRONLY);
  if (fd < 0) return with_reason(path, errno);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_nlink != 1) {
    ::close(fd);
    return path + ": has more than one name; lockout does not write to it";
  }
  const std::uint8_t raw[2] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8)};
  std::string why;
  const ssize_t n = ::pwrite(fd, raw, 2, static_cast<off_t>(offset));
  if (n != 2)
    why = with_reason(path, n < 0 ? errno : EIO);
  else if (::fsync(fd) != 0)
    why = with_reason(path, errno);
  if (::close(fd) != 0 && why.empty()) why = with_reason(path, errno);
  return why;
}

}  // namespace lockout
