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

}  // namespace

MappedWindow::~MappedWindow() {
  if (reserved_ != nullptr) munmap(reserved_, 2 * size_);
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
  const long before = faults_so_far();
  auto touch = [this] {
    const volatile char* bytes = data_;
    (void)bytes[0];
    (void)bytes[used_ - 1];
  };
  if (before < 0 || !guarded_call(data_, size_, touch)) return false;
  // A second fault for the last byte: the first mapped only the pages
  // around the first.
  return faults_so_far() - before <= 1;
}

void MappedWindow::release() {
  if (data_ == nullptr) return;
  mmap(data_, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  mapped_ = false;
}

}  // namespace dosfile
