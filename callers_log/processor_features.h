// What the processor can do, for the choice between the scan's SIMD paths
// and its portable ones.
//
// Asked of the C library, which probes the processor as the program
// starts anyway: the compiler runtime's __builtin_cpu_supports would run
// a probe of its own in every run, and each of its probing instructions
// traps to the hypervisor on a virtual machine (a few per cent of a run
// over a small log). A feature counts when the processor has it and the
// system keeps its registers ("active").
#pragma once

#if defined(__x86_64__)

// The header is written for C; clang's C++ knows no _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool

namespace processor_features {

// AVX2, BMI1, LZCNT and POPCNT: the 32-byte block counters (a line's
// first and last line feed in a block by tzcnt and lzcnt).
inline bool has_avx2_bmi_lzcnt_popcnt() {
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(LZCNT) &&
         CPU_FEATURE_ACTIVE(POPCNT);
}

// Those and BMI2: the line looks.
inline bool has_avx2_bmi_bmi2_lzcnt_popcnt() { return has_avx2_bmi_lzcnt_popcnt() && CPU_FEATURE_ACTIVE(BMI2); }

}  // namespace processor_features

#endif
