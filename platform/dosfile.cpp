// DOS file calls over POSIX descriptors.
//
// A descriptor opened here carries two flags in a small table indexed by the
// descriptor: text mode (line feeds written as CR LF) and whether it is a
// regular file (reads of a regular file are looped to the full count, as a
// DOS read of a disk file returns it; a terminal or pipe returns what it has).

#include "dosfile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fault_hooks.h"
#include "link_rule.h"
#include "path_lookup.h"

namespace dosfile {

namespace {

using platform_detail::entry_in;
using platform_detail::join;

constexpr unsigned char kFlagText = 0x01;
constexpr unsigned char kFlagRegular = 0x02;

bool refusing_changes = false;  // see refuse_changes

std::vector<unsigned char>& fd_flags() {
  static std::vector<unsigned char> flags;
  return flags;
}

void set_fd_flags(int fd, unsigned char flags) {
  auto& table = fd_flags();
  if (static_cast<std::size_t>(fd) >= table.size()) table.resize(static_cast<std::size_t>(fd) + 1, 0);
  table[static_cast<std::size_t>(fd)] = flags;
}

unsigned char get_fd_flags(int fd) {
  const auto& table = fd_flags();
  if (fd < 0 || static_cast<std::size_t>(fd) >= table.size()) return 0;
  return table[static_cast<std::size_t>(fd)];
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The directory a drive letter stands for, or empty when it is not mapped.
std::string drive_directory(char letter) {
  char name[] = "DOSDRIVE_X";
  name[sizeof name - 2] = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  const char* dir = std::getenv(name);
  return (dir != nullptr) ? std::string(dir) : std::string();
}

// True when `dir` is `root` or lies below it (both resolved, absolute).
bool inside(const std::string& dir, const std::string& root) {
  if (root == "/") return true;
  return dir.compare(0, root.size(), root) == 0 && (dir.size() == root.size() || dir[root.size()] == '/');
}

// Where a path rooted without a drive letter ("\FOO") starts: DOS takes it
// from the root of the current drive, so it is the directory of the mapped
// drive that holds the current directory (the deepest, should mappings
// nest), else "/". Without this a "\FOO" given inside a mapped BBS tree
// would land in the file system's root.
std::string current_drive_root() {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return "/";
  std::string best;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string dir = drive_directory(letter);
    if (dir.empty()) continue;
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr) continue;
    const std::string root(real);
    std::free(real);
    if (inside(cwd, root) && root.size() > best.size()) best = root;
  }
  return best.empty() ? "/" : best;
}

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Translates the mode bits; false when the access mode is missing or mixed.
bool open_flags(unsigned mode, int* flags) {
  const unsigned access = mode & (kReadOnly | kWriteOnly | kReadWrite);
  switch (access) {
    case kReadOnly: *flags = O_RDONLY; break;
    case kWriteOnly: *flags = O_WRONLY; break;
    case kReadWrite: *flags = O_RDWR; break;
    default: return false;
  }
  if (mode & kCreate) *flags |= O_CREAT;
  if ((mode & kCreate) && (mode & kExclusive)) *flags |= O_EXCL;
  if (mode & kTruncate) *flags |= O_TRUNC;
  if (mode & kAppend) *flags |= O_APPEND;
  return true;
}

// Writes all of `data` unless the fault budget or the file runs out; a write
// that transfers nothing is a full device (ENOSPC).
bool write_all(int fd, const char* data, size_t size, size_t* budget) {
  const size_t allowed = size < *budget ? size : *budget;
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(fd, data + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *budget -= done;
  if (done < size) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

bool write_text(int fd, const unsigned char* data, size_t size, size_t* budget) {
  char chunk[8192];
  size_t used = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = static_cast<char>(data[i]);
    if (used >= sizeof chunk - 1) {
      if (!write_all(fd, chunk, used, budget)) return false;
      used = 0;
    }
  }
  return write_all(fd, chunk, used, budget);
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// Every file the programs open is a regular file. A directory is no file
// to read; a FIFO or socket would make a read wait for a program that never
// writes (ENXIO, as a write-only open of a FIFO without a reader reports
// it); a device read as a data file either never ends (/dev/zero) or waits
// for somebody at a terminal, and one written or appended to would take a
// user record or a screen meant for a file. 0, or the error number with
// the note that says what the file is.
int not_regular_error(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return 0;
  link_rule::set_refusal_note(path + " is " + kind_of(mode) + ", not a regular file");
  return S_ISDIR(mode) ? EISDIR : ENXIO;
}

// Some of what is no regular file fails the open before it can be looked
// at: a write-only open of a FIFO without a reader and any open of a
// socket (ENXIO), a directory opened for writing (EISDIR). The note still
// says what stands there; errno is kept.
void note_unopened_kind(const std::string& path) {
  const int error = errno;
  const int fd = link_rule::open(path, O_PATH);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0) not_regular_error(path, st.st_mode);
  if (fd >= 0) ::close(fd);
  errno = error;
}

// A descriptor that only locates what a path names under the link rule,
// the file itself or the directory that holds its last name; closed on
// every way out.
class Located {
 public:
  enum class What { kFile, kParent };
  Located(const char* dos_path, What what) {
    const std::string path = native_path(dos_path);
    if (what == What::kFile) {
      fd_ = link_rule::open(path, O_PATH);
      return;
    }
    link_rule::Parent parent = link_rule::open_parent(path);
    fd_ = parent.fd;
    name_ = std::move(parent.name);
  }
  ~Located() {
    if (fd_ >= 0) ::close(fd_);
  }
  Located(const Located&) = delete;
  Located& operator=(const Located&) = delete;
  int fd() const { return fd_; }
  // The last name of the path, for a parent.
  const char* name() const { return name_.c_str(); }
  // False with errno when the path names nothing the rule lets it reach.
  bool stat(struct stat& st) const { return fd_ >= 0 && ::fstat(fd_, &st) == 0; }
  // What was located, as a path for the calls that take no descriptor: it
  // names the inode located, whatever happens to the path meanwhile.
  std::string pinned() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace

std::string native_path(const char* dos_path) {
  NameSeen seen;
  return native_path(dos_path, seen);
}

std::string native_path(const char* dos_path, NameSeen& seen) {
  seen = {};
  std::string_view rest(dos_path != nullptr ? dos_path : "");
  std::string resolved;
  const bool drive_given = has_drive(rest);
  if (drive_given) {
    resolved = drive_directory(rest[0]);
    rest.remove_prefix(2);
  }
  const bool rooted = !rest.empty() && is_separator(rest[0]);
  // A leading slash is a Linux path from the file system's root; only a
  // leading backslash is the DOS form that starts at the current drive.
  const bool from_current_drive = rooted && !drive_given && rest[0] == '\\';
  if (resolved.empty() && rooted) resolved = from_current_drive ? current_drive_root() : "/";
  const bool trailing = !rest.empty() && is_separator(rest.back());

  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (end > 0) {
      const std::string component(rest.substr(0, end));
      resolved = join(resolved, entry_in(resolved, component, seen));
    }
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  if (trailing) {
    seen = {};
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
  }
  return resolved;
}

std::string shown_path(const char* dos_path) {
  const std::string_view given(dos_path != nullptr ? dos_path : "");
  std::string native = native_path(dos_path);
  if (native.empty() || native[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) native = join(cwd, native);
  }
  const bool dos_form = has_drive(given) || given.find('\\') != std::string_view::npos;
  return dos_form ? native + " (" + std::string(given) + ")" : native;
}

namespace {

// The entries like names[i] in the native directory dirs[i], for every i,
// from one listing of each directory.
std::vector<std::vector<std::string>> entries_like_each(const std::vector<std::string>& dirs,
                                                        const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> result(dirs.size());
  std::vector<bool> listed(dirs.size(), false);
  for (std::size_t first = 0; first < dirs.size(); ++first) {
    if (listed[first]) continue;
    // Every name in the directory of `first` that is not yet listed.
    std::vector<std::size_t> here;
    std::vector<std::string> here_names;
    for (std::size_t i = first; i < dirs.size(); ++i) {
      if (listed[i] || dirs[i] != dirs[first]) continue;
      listed[i] = true;
      if (names[i].empty()) continue;
      here.push_back(i);
      here_names.push_back(names[i]);
    }
    if (here.empty()) continue;
    auto entries = platform_detail::entries_like(dirs[first], here_names);
    for (std::size_t k = 0; k < here.size(); ++k) result[here[k]] = std::move(entries[k]);
  }
  return result;
}

}  // namespace

std::vector<std::vector<std::string>> names_like(const std::vector<const char*>& dos_paths) {
  std::vector<std::string> dirs, names;
  for (const char* dos_path : dos_paths) {
    const std::string native = native_path(dos_path);
    const std::size_t slash = native.find_last_of('/');
    dirs.push_back(slash == std::string::npos ? "" : native.substr(0, slash == 0 ? 1 : slash));
    names.push_back(slash == std::string::npos ? native : native.substr(slash + 1));
  }
  std::vector<std::vector<std::string>> result = entries_like_each(dirs, names);
  for (std::size_t i = 0; i < result.size(); ++i) {
    for (std::string& entry : result[i]) entry = join(dirs[i], entry);
  }
  return result;
}

std::vector<std::string> names_like(const char* dos_path) {
  return std::move(names_like(std::vector<const char*>{dos_path}).front());
}

int open(const char* dos_path, unsigned mode, mode_t permissions) {
  link_rule::set_refusal_note("");
  if (refusing_changes && (mode & (kWriteOnly | kCreate | kTruncate | kAppend)) != 0) {
    errno = EROFS;
    return -1;
  }
  int flags = 0;
  if (!open_flags(mode, &flags)) {
    errno = EINVAL;
    return -1;
  }
  const std::string path = native_path(dos_path);
  // O_NONBLOCK keeps a FIFO planted under a data file's name from blocking
  // the open forever; it is cleared again once the file is known to be a
  // regular one.
  int fd;
  do {
    fd = link_rule::open(path, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if ((errno == ENXIO || errno == EISDIR) && link_rule::refusal_note().empty()) note_unopened_kind(path);
    return -1;
  }

  struct stat st;
  const int error = fstat(fd, &st) != 0 ? errno : not_regular_error(path, st.st_mode);
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  // F_SETFL changes only the status flags (O_APPEND, O_NONBLOCK and the
  // like), so the flags of the open without O_NONBLOCK are its new ones.
  fcntl(fd, F_SETFL, flags);
  set_fd_flags(fd, static_cast<unsigned char>(kFlagRegular | ((mode & kText) ? kFlagText : 0)));
  return fd;
}

int close(int fd) {
  if (get_fd_flags(fd) != 0) set_fd_flags(fd, 0);
  return ::close(fd);
}

namespace {

// How much of `size` a read may transfer: all of it, or what an injected
// fault leaves; -1 (errno set) when the fault fails the read.
ssize_t read_limit(size_t size) {
  if (const auto fault = platform_detail::take_fault(false)) {
    if (fault->error_number != 0) {
      errno = fault->error_number;
      return -1;
    }
    if (fault->short_count < size) return static_cast<ssize_t>(fault->short_count);
  }
  return static_cast<ssize_t>(size);
}

// Reads up to `limit` bytes with read_once(bytes, count, done), which
// returns what one system call gives; a regular file is read until the
// limit or its end, anything else once.
template <typename ReadOnce>
ssize_t read_up_to(int fd, void* buffer, ssize_t limit, ReadOnce read_once) {
  if (limit < 0) return -1;
  const bool regular = (get_fd_flags(fd) & kFlagRegular) != 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  const auto wanted = static_cast<size_t>(limit);
  size_t done = 0;
  while (done < wanted) {
    const ssize_t n = read_once(bytes + done, wanted - done, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
    if (!regular) break;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t read(int fd, void* buffer, size_t size) {
  return read_up_to(fd, buffer, read_limit(size),
                    [fd](unsigned char* to, size_t count, size_t) { return ::read(fd, to, count); });
}

ssize_t read_at(int fd, void* buffer, size_t size, off_t offset) {
  return read_up_to(fd, buffer, read_limit(size), [fd, offset](unsigned char* to, size_t count, size_t done) {
    return ::pread(fd, to, count, offset + static_cast<off_t>(done));
  });
}

off_t size_of(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  if (refusing_changes) {
    errno = EROFS;
    return -1;
  }
  if (size > static_cast<size_t>(SSIZE_MAX)) {
    errno = EINVAL;
    return -1;
  }
  size_t budget = SIZE_MAX;
  if (const auto fault = platform_detail::take_fault(true)) {
    if (fault->error_number != 0) {
      errno = fault->error_number;
      return -1;
    }
    budget = fault->short_count;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const bool ok = (get_fd_flags(fd) & kFlagText)
                      ? write_text(fd, bytes, size, &budget)
                      : write_all(fd, reinterpret_cast<const char*>(bytes), size, &budget);
  return ok ? static_cast<ssize_t>(size) : -1;
}

off_t seek(int fd, off_t offset, int whence) {
  if (const auto fault = platform_detail::take_seek_fault()) {
    errno = fault->error_number;
    return -1;
  }
  return ::lseek(fd, offset, whence);
}

int eof(int fd) {
  const off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return position >= st.st_size ? 1 : 0;
}

off_t length(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return S_ISREG(st.st_mode) ? st.st_size : 0;
}

int truncate(int fd, off_t length) {
  if (refusing_changes) {
    errno = EROFS;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) return 0;
  int result;
  do {
    result = ::ftruncate(fd, length);
  } while (result != 0 && errno == EINTR);
  return result;
}

namespace {

// 0 when entries may be made and removed in the directory, else the error
// number.
int directory_check(const Located& dir) {
  if (dir.fd() < 0) return errno;
  return ::access(dir.pinned().c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

// In a sticky directory (mode +t, as /tmp) only the owner of a file, the
// owner of the directory or root may remove the file: EPERM for anyone else.
int sticky_check(const Located& dir) {
  struct stat directory;
  struct stat file;
  if (::fstat(dir.fd(), &directory) != 0 || (directory.st_mode & S_ISVTX) == 0) return 0;
  if (::fstatat(dir.fd(), dir.name(), &file, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  const uid_t account = ::geteuid();
  return account == 0 || file.st_uid == account || directory.st_uid == account ? 0 : EPERM;
}

}  // namespace

int remove(const char* dos_path) {
  if (refusing_changes) {
    errno = EROFS;
    return -1;
  }
  const Located dir(dos_path, Located::What::kParent);
  return dir.fd() < 0 ? -1 : ::unlinkat(dir.fd(), dir.name(), 0);
}

void refuse_changes() { refusing_changes = true; }

int append_check(const char* dos_path) {
  const std::string path = native_path(dos_path);
  const int fd = link_rule::open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    const int error = ::fstat(fd, &st) != 0 ? errno : not_regular_error(path, st.st_mode);
    ::close(fd);
    return error;
  }
  if (errno != ENOENT || !link_rule::refusal_note().empty()) return errno;
  return directory_check(Located(dos_path, Located::What::kParent));
}

int remove_check(const char* dos_path) {
  const Located dir(dos_path, Located::What::kParent);
  const int error = directory_check(dir);
  return error != 0 ? error : sticky_check(dir);
}

bool exists(const char* dos_path) {
  struct stat st;
  return Located(dos_path, Located::What::kFile).stat(st);
}

namespace {

// 0, or the errno of an lstat of the native path.
int lstat_error(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// What may_exist makes of an lstat's error number.
bool may_exist_after(int error) { return error == 0 || (error != ENOENT && error != ENOTDIR); }

// Where the last name of a DOS path begins: after its last separator, or
// after its drive.
std::size_t last_name_start(std::string_view dos_path) {
  const std::size_t separator = dos_path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  return has_drive(dos_path) ? 2 : 0;
}

}  // namespace

bool may_exist(const char* dos_path) {
  NameSeen seen;
  const std::string path = native_path(dos_path, seen);
  return may_exist_after(seen.looked ? seen.error : lstat_error(path));
}

bool any_may_exist(const std::vector<const char*>& dos_paths) {
  // The names missing as written, with the native directory each would be
  // in: they may be there in another letter case.
  std::vector<std::string> dirs, names;
  for (const char* dos_path : dos_paths) {
    const std::string_view path(dos_path);
    const std::size_t cut = last_name_start(path);
    std::string name(path.substr(cut));
    if (name.empty() || name == "." || name == "..") {
      if (may_exist(dos_path)) return true;
      continue;
    }
    std::string dir = native_path(std::string(path.substr(0, cut)).c_str());
    if (may_exist_after(lstat_error(join(dir, name)))) return true;
    dirs.push_back(std::move(dir));
    names.push_back(std::move(name));
  }
  const std::vector<std::vector<std::string>> entries = entries_like_each(dirs, names);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].empty() && may_exist_after(lstat_error(join(dirs[i], entries[i].front())))) return true;
  }
  return false;
}

int make_read_write(const char* dos_path) {
  if (refusing_changes) {
    errno = EROFS;
    return -1;
  }
  const Located file(dos_path, Located::What::kFile);
  struct stat st;
  if (!file.stat(st)) return -1;
  return ::chmod(file.pinned().c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
}

int make_read_write_check(const char* dos_path) {
  struct stat st;
  if (!Located(dos_path, Located::What::kFile).stat(st)) return errno;
  const uid_t account = ::geteuid();
  return account == 0 || st.st_uid == account ? 0 : EPERM;
}

int attributes(const char* dos_path) {
  struct stat st;
  if (!Located(dos_path, Located::What::kFile).stat(st)) return -1;
  const int read_only = (st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly;
  return (S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive) | read_only;
}

std::string refusal_note() { return link_rule::refusal_note(); }

std::string dangling_link_note(const char* dos_path) {
  const std::string path = native_path(dos_path);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return "";
  if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) return "";
  char text[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), text, sizeof text - 1);
  if (length < 0) return "";
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name + " is a link to " + std::string(text, static_cast<std::size_t>(length)) + ", which does not exist";
}

const char* error_text(int error_number) {
  // strerrordesc_np answers null outside the C library's table; it never
  // formats "Unknown error N", which callers must not show.
  const char* text = (error_number >= 0) ? strerrordesc_np(error_number) : nullptr;
  return (text != nullptr) ? text : "Unknown error";
}

}  // namespace dosfile
