// SPDX-License-Identifier: MIT
// A hot loop built for the baseline processor and again for wider vector
// instructions, the copy chosen when the program starts by what the
// processor has. Nothing on other compilers and processors, nor with
// SPREDIX_NO_VECTOR_CLONES (a build whose runtime starts after the copy is
// chosen, such as ThreadSanitizer's).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(SPREDIX_NO_VECTOR_CLONES)
// Loops of 16-bit and 32-bit lanes: AVX2 and AVX-512 alike are worth a copy.
#define SPREDIX_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
// Loops of 64-bit multiplies: only AVX-512 has them in vector lanes (AVX2's
// stand-in is slower than the baseline's scalar multiply).
#define SPREDIX_WIDE_MULTIPLY_CLONES __attribute__((target_clones("arch=x86-64-v4", "default")))
// Loops of population counts and shifts: one instruction each where the
// processor has them, a library call for the count in the baseline.
#define SPREDIX_POPCOUNT_CLONES \
  __attribute__((target_clones("arch=x86-64-v3", "popcnt", "default")))
#else
#define SPREDIX_VECTOR_CLONES
#define SPREDIX_WIDE_MULTIPLY_CLONES
#define SPREDIX_POPCOUNT_CLONES
#endif
