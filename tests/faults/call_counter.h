// Counting the reads or writes that a piece of code sends to the file
// layer, without a counter of its own in the layer: a fault is armed far
// beyond them, the code runs, and probe calls afterwards find how far off
// the fault still is.
#pragma once

#include <cerrno>

#include "dosfile.h"

namespace fault_tests {

template <typename Run>
long count_file_calls(bool on_write, Run&& run) {
  constexpr long kFar = 20000;
  dosfile::inject_fault(on_write, kFar, EIO);
  run();
  const int fd = dosfile::open(on_write ? "/dev/null" : "/dev/zero", on_write ? dosfile::kWriteOnly : dosfile::kReadOnly);
  char byte = 0;
  long calls = -1;
  for (long probe = 1; probe <= kFar && calls < 0; ++probe)
    if ((on_write ? dosfile::write(fd, &byte, 1) : dosfile::read(fd, &byte, 1)) < 0) calls = kFar - probe;
  dosfile::close(fd);
  dosfile::clear_faults();
  return calls;
}

}  // namespace fault_tests
