#include "link_rule.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace link_rule {

namespace {

// As many links as the kernel follows for one path before it gives ELOOP.
constexpr int kMostLinks = 40;

thread_local std::string last_note;

// A directory descriptor that closes itself; AT_FDCWD is never closed.
class DirFd {
 public:
  DirFd() = default;
  ~DirFd() { reset(AT_FDCWD); }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = AT_FDCWD;
    return fd;
  }

 private:
  int fd_ = AT_FDCWD;
};

std::string account_name(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::to_string(uid);
}

bool trusted_owner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// A path as a note shows it: from the root, the current directory put
// before a relative one (looked up only when a note is made).
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

// The path as walked so far, for the note that names a refused link.
std::string walked_path(const std::string& walked, const std::string& name) {
  if (walked.empty() || walked.back() == '/') return walked + name;
  return walked + "/" + name;
}

// The names still to walk: the front one is taken off by next(), a link's
// text is put in front by splice().
class Rest {
 public:
  explicit Rest(const std::string& path) : text_(path) {}
  bool empty() const { return text_.empty(); }
  bool absolute() const { return !text_.empty() && text_[0] == '/'; }
  // True when one name is left, the last one of the path.
  bool last() const { return text_.find('/') == std::string::npos; }
  // The front name; "dir/" ends in the directory itself, ".".
  std::string next() {
    skip_separators();
    const std::size_t slash = text_.find('/');
    std::string name = text_.substr(0, slash);
    text_.erase(0, slash == std::string::npos ? text_.size() : slash);
    skip_separators();
    return name.empty() ? "." : name;
  }
  void splice(const std::string& link_text) { text_ = text_.empty() ? link_text : link_text + "/" + text_; }

 private:
  void skip_separators() {
    while (!text_.empty() && text_[0] == '/') text_.erase(0, 1);
  }

  std::string text_;
};

// What one name of the walk turned out to be.
enum class Step { kDone, kLink, kFailed };

// The text of the link `fd` (an O_PATH|O_NOFOLLOW descriptor of it) holds
// when its owner may lead the walk, else kFailed with EACCES and the note.
Step read_link(int fd, const std::string& shown, std::string& text) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Step::kFailed;
  if (!trusted_owner(st.st_uid)) {
    last_note = absolute(shown) + " is a link of account " + account_name(st.st_uid) + " (uid " + std::to_string(st.st_uid) +
                "); only links of root and of this account are followed";
    errno = EACCES;
    return Step::kFailed;
  }
  char buffer[PATH_MAX];
  const ssize_t length = ::readlinkat(fd, "", buffer, sizeof buffer);
  if (length < 0) return Step::kFailed;
  if (static_cast<std::size_t>(length) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return Step::kFailed;
  }
  text.assign(buffer, static_cast<std::size_t>(length));
  return Step::kLink;
}

// Whether `fd`, an O_PATH|O_NOFOLLOW descriptor, holds a link itself.
bool is_link(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode);
}

// read_link, and `fd` closed.
Step read_link_and_close(int fd, const std::string& shown, std::string& text) {
  const Step step = read_link(fd, shown, text);
  const int error = errno;
  ::close(fd);
  errno = error;
  return step;
}

// One name on the way to the last: the directory it is, or a link to walk.
Step step_through(DirFd& dir, const std::string& name, const std::string& shown, std::string& link_text) {
  const int fd = ::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Step::kFailed;
  if (is_link(fd)) return read_link_and_close(fd, shown, link_text);
  dir.reset(fd);
  return Step::kDone;
}

// The last name, opened with `flags`. A create is tried first, exclusively
// and at the name itself; then an existing entry is opened without
// following it; a link there is read for the walk to go on. Entries that
// change under the look are looked at again, a bounded number of times.
Step open_last(int dir, const std::string& name, int flags, mode_t permissions, bool& may_create,
               const std::string& shown, int& fd, std::string& link_text) {
  const int plain = (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_CLOEXEC;
  for (int look = 0; look < kMostLinks; ++look) {
    if (may_create) {
      fd = ::openat(dir, name.c_str(), plain | O_CREAT | O_EXCL, permissions);
      if (fd >= 0) return Step::kDone;
      if (errno != EEXIST || (flags & O_EXCL) != 0) return Step::kFailed;
    }
    fd = ::openat(dir, name.c_str(), plain);
    if (fd >= 0) {
      // O_PATH|O_NOFOLLOW opens a link itself.
      if ((flags & O_PATH) == 0 || !is_link(fd)) return Step::kDone;
      return read_link_and_close(fd, shown, link_text);
    }
    if (errno == ENOENT && may_create) continue;  // removed since the create was tried
    if (errno != ELOOP) return Step::kFailed;
    const int link = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0) return Step::kFailed;
    if (is_link(link)) return read_link_and_close(link, shown, link_text);
    ::close(link);  // no link any more: looked at again
  }
  errno = ELOOP;
  return Step::kFailed;
}

// Where a walk starts: the root for an absolute path, else the current
// directory; `walked` is the path a note shows.
bool start_at(const Rest& rest, DirFd& dir, std::string& walked) {
  if (!rest.absolute()) {
    walked.clear();
    dir.reset(AT_FDCWD);
    return true;
  }
  walked = "/";
  dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0;
}

// Walks `path` to the directory of its last name (stop_at_parent) or to the
// last name itself, opened with `flags`. Returns the descriptor, or -1.
int walk(const std::string& path, int flags, mode_t permissions, bool stop_at_parent, std::string* last_name) {
  last_note.clear();
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  Rest rest(path);
  DirFd dir;
  std::string walked;
  if (!start_at(rest, dir, walked)) return -1;
  bool may_create = (flags & O_CREAT) != 0;
  for (int links = 0;;) {
    const bool last = rest.last();
    const std::string name = rest.next();
    if (last && stop_at_parent) {
      *last_name = name;
      return dir.get() == AT_FDCWD ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : dir.release();
    }
    const std::string shown = walked_path(walked, name);
    std::string link_text;
    int fd = -1;
    const Step step = last ? open_last(dir.get(), name, flags, permissions, may_create, shown, fd, link_text)
                           : step_through(dir, name, shown, link_text);
    if (step == Step::kFailed) return -1;
    if (step == Step::kDone && last) return fd;
    if (step == Step::kDone) {
      walked = shown;
      continue;
    }
    if (++links > kMostLinks) {
      errno = ELOOP;
      return -1;
    }
    // A link's file is opened, never created through it.
    if (last) may_create = false;
    rest.splice(link_text);
    if (rest.absolute() && !start_at(rest, dir, walked)) return -1;
  }
}

}  // namespace

int open(const std::string& path, int flags, mode_t permissions) {
  return walk(path, flags, permissions, false, nullptr);
}

Parent open_parent(const std::string& path) {
  Parent parent;
  parent.fd = walk(path, O_PATH, 0, true, &parent.name);
  return parent;
}

namespace {

// The path of what an open descriptor names, as the kernel keeps it; the
// descriptor is closed.
std::string path_of(int fd) {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
  const int error = errno;
  ::close(fd);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
    errno = length < 0 ? error : ENAMETOOLONG;
    return "";
  }
  return std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string real_path(const std::string& path) {
  const int file = open(path, O_PATH);
  return file < 0 ? "" : path_of(file);
}

std::string real_directory(const std::string& path) {
  const std::string real = real_path(path);
  if (!real.empty()) {
    const std::size_t slash = real.rfind('/');
    return slash == 0 ? "/" : real.substr(0, slash);
  }
  if (errno != ENOENT || !last_note.empty()) return "";
  const Parent parent = open_parent(path);
  return parent.fd < 0 ? "" : path_of(parent.fd);
}

std::string refusal_note() { return last_note; }

void set_refusal_note(std::string note) { last_note = std::move(note); }

}  // namespace link_rule
