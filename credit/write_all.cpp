/*
 * Loops over dosfile::write, moving through the buffer by the count each call returns.
 */
#include "write_all.h"

#include <cerrno>

#include "dosfile.h"

ssize_t write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t count = dosfile::write(fd, p + done, size - done);
    if (count < 0) return -1;
    // Zero leaves done unchanged, so repeated zeros would loop forever.
    if (count == 0) {
      errno = EIO;
      return -1;
    }
    done += static_cast<std::size_t>(count);
  }
  return static_cast<ssize_t>(done);
}
