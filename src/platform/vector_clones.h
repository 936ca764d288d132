// TOLVEN_VECTOR_CLONES: marks a loop of plain arithmetic over arrays to be built twice, for the
// processors the program is built for and for those with AVX2, and the AVX2 one chosen when the
// program starts on such a processor (glibc's indirect functions). Neither uses fused
// multiply-adds (the project builds with -ffp-contract=off), and both round every operation the
// same way, so their results are the same to the bit: an export is the same file on every
// machine.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define TOLVEN_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define TOLVEN_VECTOR_CLONES
#endif
