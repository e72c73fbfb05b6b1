#include "fault_hooks.h"

#include <signal.h>
#include <unistd.h>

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
// A signal due on a call of any kind.
long signal_calls_left = 0;
int signal_due = 0;
// The callers-log scan reads on several threads at once.
std::mutex pending_lock;

// Sent to the process, not to the calling thread: a reading thread of the
// callers-log scan blocks every signal, as a signal from outside finds it.
void send_signal_if_due() {
  int signal_number = 0;
  {
    const std::lock_guard<std::mutex> hold(pending_lock);
    if (signal_calls_left == 0 || --signal_calls_left != 0) return;
    signal_number = signal_due;
  }
  ::kill(::getpid(), signal_number);
}

std::optional<platform_detail::Fault> take_from(Slot slot) {
  send_signal_if_due();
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

void inject_signal(long nth_call, int signal_number) {
  const std::lock_guard<std::mutex> hold(pending_lock);
  signal_calls_left = nth_call > 0 ? nth_call : 0;
  signal_due = signal_number;
}

void clear_faults() {
  const std::lock_guard<std::mutex> hold(pending_lock);
  for (PendingFault& due : pending) due = PendingFault{};
  signal_calls_left = 0;
}

}  // namespace dosfile

#endif
