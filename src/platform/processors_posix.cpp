#include <sched.h>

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

}  // namespace tolven::platform
