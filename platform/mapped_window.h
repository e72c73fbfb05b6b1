// A window onto a large file: one stretch of it at a time mapped read-only
// at the same place in memory, a place aligned to the window's size.
//
// A file of the page cache held in pages of 2 MiB is mapped a window of
// 2 MiB at a time by one page-table entry on the first touch, where a read
// of it would copy every byte. That needs the window's file offset and its
// address both aligned to 2 MiB; so the window's place is reserved once,
// and each stretch mapped over the one before, which leaves it in the same
// call. Only one stretch is mapped at a time: the mapped pages of the page
// cache count among the program's resident ones. A window smaller than
// 2 MiB needs no such place: each stretch is mapped where the kernel puts
// it.
//
// Touching the window's bytes must be guarded (mapped_file.h): another
// program may cut the file short under it.
#pragma once

#include <cstddef>

#include <sys/types.h>

namespace dosfile {

class MappedWindow {
 public:
  // The window of the file's pages in large pieces.
  static constexpr std::size_t kLargeSize = std::size_t{2} << 20;

  // `size` is a power of two, at least a page.
  explicit MappedWindow(std::size_t size = kLargeSize) : size_(size) {}
  ~MappedWindow();
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;

  std::size_t size() const { return size_; }

  // Maps the window of `fd` at `offset`, a multiple of size(), of which
  // the first `used` bytes lie inside the file; false (errno) when it
  // cannot be mapped.
  bool map(int fd, off_t offset, std::size_t used);
  // Whether the window's used bytes were mapped in one piece by its first
  // touch (touched here, guarded): false too when the file was cut short.
  bool mapped_in_one_piece() const;
  // Maps nothing in the window's place any more.
  void release();

  const char* data() const { return data_; }
  bool mapped() const { return mapped_; }

 private:
  // Whether the window has a place of its own, aligned to its size.
  bool placed() const { return size_ >= kLargeSize; }
  bool reserve();
  bool map_anywhere(int fd, off_t offset, std::size_t used);

  const std::size_t size_;
  void* reserved_ = nullptr;  // twice the window's size, which holds an aligned window
  char* data_ = nullptr;      // the window's place
  bool mapped_ = false;
  std::size_t used_ = 0;
};

}  // namespace dosfile
