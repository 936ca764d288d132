/*
 * Counts the processors in the process's affinity mask, once, and reports AVX2 as absent, so the
 * plain loops run.
 */
#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/processors.h"

namespace tolven::platform {

unsigned UsableProcessors() {
  static const unsigned usable = [] {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
      // One bit per processor: a mask of 0xB gives 3.
      return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1u;
  }();
  return usable;
}

bool HasAvx2() { return false; }

}  // namespace tolven::platform
