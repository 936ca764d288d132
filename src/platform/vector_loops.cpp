/*
 * Keeps one process-wide atomic switch between the AVX2 and plain loops, first set from HasAvx2.
 */
#include "platform/vector_loops.h"

#include <atomic>

namespace tolven::platform {
namespace {

std::atomic<bool>& Avx2LoopsInUse() {
  static std::atomic<bool> use{HasAvx2()};
  return use;
}

}  // namespace

bool Avx2Loops() { return Avx2LoopsInUse().load(std::memory_order_relaxed); }
// Passing true cannot turn on AVX2 loops where HasAvx2 is false.
void UseAvx2Loops(bool use) { Avx2LoopsInUse().store(use && HasAvx2()); }

}  // namespace tolven::platform
