// Allocation for the whole record-base library, and the test-only hooks that
// let tests make an allocation fail and count the reads that reach a file.
// Internal to the library: not part of the public header.
#pragma once

#include <cstddef>

// Every allocation of the library goes through these.
void* rb_alloc(size_t size);  // like calloc(1,size): zeroed; nullptr + errno=ENOMEM on failure
void rb_free(void* p);

#ifdef VPL_TEST_HOOKS
void rb_hook_fail_alloc(long nth);   // the nth following rb_alloc (counted from 1) fails; 0 = never
unsigned long rb_hook_file_reads();  // reads that reached a file (b_ugetf calls) since the last reset
void rb_hook_reset();                // clears both
#endif
