// A scratch directory of the test's own, and a guard that makes a directory
// the current one for a while. Shared by the library's unit tests, the
// end-to-end tests and the fuzz targets, so it needs nothing but POSIX.
#pragma once

#include <string>

namespace vpltest {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Removes everything in the directory, leaving it empty.
  void clear() const;

 private:
  std::string path_;
};

// For its lifetime, `dir` is the current directory; the one current before
// is current again afterwards (held open, so that it is found even when
// named by a relative path).
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir);
  ~CurrentDir();
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  int previous_;
};

}  // namespace vpltest
