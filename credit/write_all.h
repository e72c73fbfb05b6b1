#pragma once

#include <cstddef>
#include <sys/types.h>

// Writes all `size` bytes, going on after a short write. Returns `size`, or
// -1 with errno set when a write fails (EIO when one writes nothing).
ssize_t write_all(int fd, const void* data, std::size_t size);
