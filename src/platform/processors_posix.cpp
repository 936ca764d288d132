#include <sched.h>

#if defined(__x86_64__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
// The header is C: its _Bool is an extension GCC takes in C++ and Clang does not.
#ifdef __clang__
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#ifdef __clang__
#undef _Bool
#endif
#define TOLVEN_GLIBC_CPU_FEATURES 1
#endif

#include <thread>

#include "platform/processors.h"

namespace tolven::platform {

unsigned UsableProcessors() {
  static const unsigned usable = [] {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
      return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1u;
  }();
  return usable;
}

bool HasAvx2() {
#ifdef TOLVEN_GLIBC_CPU_FEATURES
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;
#endif
}

}  // namespace tolven::platform
