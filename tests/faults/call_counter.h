// Counting the reads or writes that a piece of code sends to the file
// layer, without a counter of its own in the layer: a fault is armed far
// beyond them, the code runs, and probe calls afterwards find how far off
// the fault still is.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dosfile.h"

namespace fault_tests {

template <typename Run>
long count_file_calls(bool on_write, Run&& run) {
  constexpr long kFar = 20000;
  dosfile::inject_fault(on_write, kFar, EIO);
  run();
  // The probe device is opened past the file layer, which refuses to read
  // a device as a data file; its reads and writes still go through it.
  const int fd = ::open(on_write ? "/dev/null" : "/dev/zero", on_write ? O_WRONLY : O_RDONLY);
  char byte = 0;
  long calls = -1;
  for (long probe = 1; probe <= kFar && calls < 0; ++probe)
    if ((on_write ? dosfile::write(fd, &byte, 1) : dosfile::read(fd, &byte, 1)) < 0) calls = kFar - probe;
  ::close(fd);
  dosfile::clear_faults();
  return calls;
}

}  // namespace fault_tests
