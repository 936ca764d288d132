// SpinBriefly: watches a little while for a change before a thread goes to sleep for it.
//
// Waking a sleeping thread costs more than the output's threads take to hand each other the next
// piece of work, far more on a virtual machine whose idle processor the host has to wake: each
// side first watches for the other a little longer than that gap.
#pragma once

#include <chrono>
#include <thread>

#include "platform/processors.h"

namespace tolven::platform {

// Whether other threads can run beside this one (more than one processor to run on).
inline bool OthersRunAlongside() { return UsableProcessors() > 1; }

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// True as soon as changed() holds; false when it still does not after about `spin`.
template <typename Changed>
bool SpinBriefly(Changed changed, std::chrono::microseconds spin = std::chrono::microseconds{200}) {
  // On a single processor the other thread cannot run while this one watches.
  if (!OthersRunAlongside()) return changed();
  const auto until = std::chrono::steady_clock::now() + spin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (changed()) return true;
      CpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) return changed();
    // The scheduler may have put both threads on one processor, where watching only delays the
    // other: give it the processor now and then (a cheap call when it runs elsewhere).
    std::this_thread::yield();
  }
}

}  // namespace tolven::platform
