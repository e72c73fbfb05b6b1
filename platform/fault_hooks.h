// Injected read, write, seek and lock faults for the tests (see
// dosfile::inject_fault and dosfile::inject_lock_fault).
// Without VPL_TEST_HOOKS no fault is ever pending and the check costs nothing.
#pragma once

#include <cstddef>
#include <optional>

namespace platform_detail {

struct Fault {
  int error_number;         // non-zero: the call fails with it
  std::size_t short_count;  // otherwise: the call transfers at most this many bytes
};

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS
// Counts one read (or write) call and returns the fault due on it, if any.
std::optional<Fault> take_fault(bool on_write);
// The same for a seek.
std::optional<Fault> take_seek_fault();
// The same for a lock request.
std::optional<Fault> take_lock_fault();
#else
inline std::optional<Fault> take_fault(bool) { return std::nullopt; }
inline std::optional<Fault> take_seek_fault() { return std::nullopt; }
inline std::optional<Fault> take_lock_fault() { return std::nullopt; }
#endif

}  // namespace platform_detail
