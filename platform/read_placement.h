// Where in a buffer a read of a file goes.
//
// The kernel copies a read out of the page cache at full speed only when
// the destination's place in its memory page is the file offset's place in
// its page; 1 to 31 bytes off, the copy ran at a quarter of the speed. So
// every read of the callers log and of the user file lands at an address
// whose page offset is the file offset's, whatever the offset and wherever
// the allocator put the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <sys/types.h>

namespace read_placement {

constexpr std::size_t kPage = 4096;

// The bytes a buffer needs beyond `room` and the reads' size: up to a page
// to reach the first page boundary, up to another for the offset in it.
constexpr std::size_t kSlack = 2 * kPage;

// The index in `buffer` where a read of the file at `offset` goes: its page
// offset is the file offset's, and at least `room` bytes lie in front of it
// (for bytes kept from the read before). Below room + kSlack.
inline std::size_t index_for(const void* buffer, std::size_t room, off_t offset) {
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t page = (start + room + kPage - 1) & ~std::uintptr_t{kPage - 1};
  return static_cast<std::size_t>(page - start) + static_cast<std::size_t>(offset) % kPage;
}

// Makes the pages of a fresh buffer's first `size` bytes present at once,
// in one call, instead of a fault for each page the first read fills (a
// fault costs several times as much as the copy of its page). Best effort:
// where the system cannot, the reads fault the pages in as before.
inline void make_present(void* buffer, std::size_t size) {
  const auto start = reinterpret_cast<std::uintptr_t>(buffer);
  const std::uintptr_t from = (start + kPage - 1) & ~std::uintptr_t{kPage - 1};
  const std::uintptr_t to = (start + size) & ~std::uintptr_t{kPage - 1};
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace read_placement
