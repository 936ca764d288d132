// RunVectorLoop<Loop>(args...): a loop of plain arithmetic over arrays, built twice, for the
// processors the program is built for and for those with AVX2 (four doubles or eight integers
// an instruction), and run as the processor allows (HasAvx2). Loop is an always-inline function,
// inlined into each build. Neither build uses fused multiply-adds (the project compiles with
// -ffp-contract=off), and both round every operation the same way, so their results are the same
// to the bit: an export is the same file on every machine.
#pragma once

#include "platform/processors.h"

namespace tolven::platform {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
template <auto Loop, typename... Args>
[[gnu::target("avx2"), gnu::noinline]] void LoopWithAvx2(Args... args) {
  Loop(args...);
}
#endif

template <auto Loop, typename... Args>
[[gnu::noinline]] void PlainLoop(Args... args) {
  Loop(args...);
}

// Whether RunVectorLoop takes the AVX2 builds: where the processor has them (HasAvx2), unless
// told otherwise (tests compare the two).
bool Avx2Loops();
void UseAvx2Loops(bool use);

template <auto Loop, typename... Args>
inline void RunVectorLoop(Args... args) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (Avx2Loops()) {
    LoopWithAvx2<Loop>(args...);
    return;
  }
#endif
  PlainLoop<Loop>(args...);
}

}  // namespace tolven::platform
