// SpinBriefly: watches for a change a little while before a thread goes to sleep on a condition
// variable. Waking a sleeping thread costs tens of microseconds, hundreds on a virtual machine
// whose idle processor the host has to wake, while the mesh outputs' threads hand each other
// work every few hundred microseconds.
#pragma once

#include <chrono>
#include <thread>

namespace tolven::mesh {

// Whether other threads can run beside this one (more than one processor), found once.
bool OthersRunAlongside();

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// True as soon as changed() holds, false when it still does not after about `spin`.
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

}  // namespace tolven::mesh
