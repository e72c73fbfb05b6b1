#include "fault_hooks.h"

#include "dosfile.h"

namespace {

struct PendingFault {
  long calls_left = 0;  // 0: nothing pending
  platform_detail::Fault fault{0, 0};
};

[[maybe_unused]] PendingFault pending[2];  // [0] reads, [1] writes

}  // namespace

#if defined(VPL_TEST_HOOKS) && VPL_TEST_HOOKS

namespace platform_detail {

std::optional<Fault> take_fault(bool on_write) {
  PendingFault& slot = pending[on_write ? 1 : 0];
  if (slot.calls_left == 0 || --slot.calls_left != 0) return std::nullopt;
  return slot.fault;
}

}  // namespace platform_detail

namespace dosfile {

void inject_fault(bool on_write, long nth_call, int error_number, size_t short_count) {
  pending[on_write ? 1 : 0] = PendingFault{nth_call > 0 ? nth_call : 0, {error_number, short_count}};
}

void clear_faults() {
  pending[0] = PendingFault{};
  pending[1] = PendingFault{};
}

}  // namespace dosfile

#else

// The hooks stay callable in a build without them, as no-ops.
namespace dosfile {
void inject_fault(bool, long, int, size_t) {}
void clear_faults() {}
}  // namespace dosfile

#endif
