// A file looked at in place: a stretch of its bytes mapped read-only, and
// a guard for looking at them.
//
// Another program may cut a mapped file short while it is looked at; a
// touch of a page past the new end then raises SIGBUS, which would end the
// program. A look made through guarded() fails instead, with EIO, the
// error a read of such a file gives, so the caller reports a read error.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace dosfile {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps `size` bytes (at least one) of the open file `fd` from `offset`,
  // in place of the stretch mapped before; false (errno) when they cannot
  // be mapped.
  bool map(int fd, off_t offset, std::size_t size);
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  void unmap();

  void* pages_ = nullptr;  // the mapping, from the page that holds data_
  std::size_t pages_size_ = 0;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Runs look(context), which reads bytes of [from, from + size), a stretch
// of a mapped file. False (errno EIO) when the file was cut short under
// the mapping: the look then ended at the first touch of a missing page.
// `look` is left by a jump, so it must hold nothing that needs a
// destructor or a lock. Any thread may look, and a look may run inside
// another; a look makes no system call but a thread's first.
using Look = void (*)(void* context);
bool guarded(const void* from, std::size_t size, Look look, void* context);
inline bool guarded(const MappedFile& file, Look look, void* context) {
  return guarded(file.data(), file.size(), look, context);
}

// The same for a callable: guarded_call(from, size, [&] { ... }).
template <typename Call>
bool guarded_call(const void* from, std::size_t size, Call& call) {
  return guarded(from, size, [](void* context) { (*static_cast<Call*>(context))(); }, &call);
}

}  // namespace dosfile
