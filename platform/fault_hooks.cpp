#include "fault_hooks.h"

#include <mutex>

#include "dosfile.h"
#include "record_lock.h"

// Only the tests' hooked build of the platform holds the hooks; the
// programs' build compiles this file to nothing.
#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS

namespace {

struct PendingFault {
  long calls_left = 0;  // 0: nothing pending
  platform_detail::Fault fault{0, 0};
};

enum Slot { kReads, kWrites, kSeeks, kLocks };
PendingFault pending[4];
// The callers-log scan reads on several threads at once.
std::mutex pending_lock;

std::optional<platform_detail::Fault> take_from(Slot slot) {
  const std::lock_guard<std::mutex> hold(pending_lock);
  PendingFault& due = pending[slot];
  if (due.calls_left == 0 || --due.calls_left != 0) return std::nullopt;
  return due.fault;
}

}  // namespace

namespace platform_detail {

std::optional<Fault> take_fault(bool on_write) { return take_from(on_write ? kWrites : kReads); }

std::optional<Fault> take_seek_fault() { return take_from(kSeeks); }

std::optional<Fault> take_lock_fault() { return take_from(kLocks); }

}  // namespace platform_detail

namespace dosfile {

void inject_fault(bool on_write, long nth_call, int error_number, size_t short_count) {
  const std::lock_guard<std::mutex> hold(pending_lock);
  pending[on_write ? kWrites : kReads] = PendingFault{nth_call > 0 ? nth_call : 0, {error_number, short_count}};
}

void inject_seek_fault(long nth_call, int error_number) {
  const std::lock_guard<std::mutex> hold(pending_lock);
  pending[kSeeks] = PendingFault{nth_call > 0 ? nth_call : 0, {error_number, 0}};
}

void inject_lock_fault(long nth_call, int error_number) {
  const std::lock_guard<std::mutex> hold(pending_lock);
  pending[kLocks] = PendingFault{nth_call > 0 ? nth_call : 0, {error_number, 0}};
}

void clear_faults() {
  const std::lock_guard<std::mutex> hold(pending_lock);
  for (PendingFault& due : pending) due = PendingFault{};
}

}  // namespace dosfile

#endif
