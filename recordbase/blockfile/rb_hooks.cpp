#include "blockfile/rb_hooks.h"

#include <cerrno>
#include <cstdlib>

#ifdef VPL_TEST_HOOKS
namespace {
long allocs_until_failure = 0;  // 0 = never fail
unsigned long file_reads = 0;

// True when the allocation being made is the one a test asked to fail.
bool injected_failure() {
  if (allocs_until_failure == 0) return false;
  return --allocs_until_failure == 0;
}
}  // namespace

void rb_hook_fail_alloc(long nth) { allocs_until_failure = nth > 0 ? nth : 0; }
unsigned long rb_hook_file_reads() { return file_reads; }
void rb_hook_count_file_read() { ++file_reads; }
void rb_hook_reset() {
  allocs_until_failure = 0;
  file_reads = 0;
}
#endif

void* rb_alloc(size_t size) {
#ifdef VPL_TEST_HOOKS
  if (injected_failure()) {
    errno = ENOMEM;
    return nullptr;
  }
#endif
  // A zero-byte request (a record of no data bytes) still gets a distinct,
  // freeable pointer, so callers never mistake it for a failure.
  void* p = std::calloc(1, size == 0 ? 1 : size);
  if (p == nullptr) errno = ENOMEM;
  return p;
}

void rb_free(void* p) { std::free(p); }
