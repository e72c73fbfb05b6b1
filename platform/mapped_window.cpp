#include "mapped_window.h"

#include <cstdint>

#include <sys/mman.h>
#include <sys/resource.h>

#include "mapped_file.h"

namespace dosfile {

namespace {

// The faults this thread has taken, minor and major; -1 when the system
// cannot tell.
long faults_so_far() {
  struct rusage usage {};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return -1;
  return usage.ru_minflt + usage.ru_majflt;
}

// Reads the first and the last of `used` bytes. Not instrumented by the
// address sanitizer, whose look at its own shadow of a fresh mapping would
// fault too and be counted as the window's.
__attribute__((no_sanitize("address"))) void touch_ends(const char* data, std::size_t used) {
  const volatile char* bytes = data;
  (void)bytes[0];
  (void)bytes[used - 1];
}

}  // namespace

MappedWindow::~MappedWindow() {
  if (reserved_ != nullptr) {
    munmap(reserved_, 2 * size_);
  } else {
    release();
  }
}

// The place stays reserved, inaccessible, whenever no stretch is mapped
// there, so that no other mapping of the program (another thread's) lands
// in it and a stretch mapped over it replaces nothing but the window.
bool MappedWindow::reserve() {
  void* at = mmap(nullptr, 2 * size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED) return false;
  reserved_ = at;
  const auto start = reinterpret_cast<std::uintptr_t>(at);
  data_ = reinterpret_cast<char*>((start + size_ - 1) & ~std::uintptr_t{size_ - 1});
  return true;
}

bool MappedWindow::map(int fd, off_t offset, std::size_t used) {
  if (!placed()) return map_anywhere(fd, offset, used);
  if (reserved_ == nullptr && !reserve()) return false;
  mapped_ = false;
  // The whole window, past the file's end too: no part of the stretch
  // before stays mapped, and the bytes past the end are never touched.
  if (mmap(data_, size_, PROT_READ, MAP_SHARED | MAP_FIXED, fd, offset) == MAP_FAILED) {
    release();
    return false;
  }
  // Where pages in large pieces are handed out only on request, this is
  // the request; elsewhere it changes nothing.
  madvise(data_, size_, MADV_HUGEPAGE);
  mapped_ = true;
  used_ = used;
  return true;
}

bool MappedWindow::mapped_in_one_piece() const {
  if (!mapped_ || used_ == 0) return false;
  // A guarded look at nothing first, as deep in the stack as the touch:
  // the first one may fault on a fresh page of this thread's stack or of
  // its guard state, which is not the window's fault.
  auto nothing = [] {};
  if (!guarded_call(data_, size_, nothing)) return false;
  const long before = faults_so_far();
  auto touch = [this] { touch_ends(data_, used_); };
  if (before < 0 || !guarded_call(data_, size_, touch)) return false;
  // A second fault for the last byte: the first mapped only the pages
  // around the first.
  return faults_so_far() - before <= 1;
}

// No large page could map a smaller window, so its place needs no
// alignment: it is mapped wherever the kernel puts it, and unmapped after
// use, two calls fewer than a reserved place takes (a run over a 64 KiB
// log 15 us shorter).
bool MappedWindow::map_anywhere(int fd, off_t offset, std::size_t used) {
  release();
  void* at = mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, offset);
  if (at == MAP_FAILED) return false;
  data_ = static_cast<char*>(at);
  mapped_ = true;
  used_ = used;
  return true;
}

void MappedWindow::release() {
  if (data_ == nullptr) return;
  if (!placed()) {
    if (mapped_) munmap(data_, size_);
    data_ = nullptr;
    mapped_ = false;
    return;
  }
  mmap(data_, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  mapped_ = false;
}

}  // namespace dosfile
