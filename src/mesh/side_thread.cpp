#include "mesh/side_thread.h"

#include <utility>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include "mesh/spin_wait.h"

namespace tolven::mesh {

bool OthersRunAlongside() {
  static const bool others = std::thread::hardware_concurrency() > 1;
  return others;
}

std::thread StartSideThread(std::function<void()> body) {
#ifdef __linux__
  cpu_set_t all;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof all, &all) == 0 && CPU_ISSET(here, &all) &&
      CPU_COUNT(&all) > 1) {
    return std::thread([body = std::move(body), all, here] {
      if (sched_getcpu() == here) {
        cpu_set_t others = all;
        CPU_CLR(here, &others);
        // Moves this thread at once; then every processor is allowed again (it stays where it is
        // unless the scheduler moves it).
        if (pthread_setaffinity_np(pthread_self(), sizeof others, &others) == 0) {
          pthread_setaffinity_np(pthread_self(), sizeof all, &all);
        }
      }
      body();
    });
  }
#endif
  return std::thread(std::move(body));
}

}  // namespace tolven::mesh
