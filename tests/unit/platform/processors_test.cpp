// The processors a process may use are its affinity's, not every processor the system has.
#include "platform/processors.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <thread>

namespace tolven::platform {
namespace {

TEST(UsableProcessors, AreThoseTheProcessMayRunOn) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  EXPECT_LE(UsableProcessors(), std::max(1u, std::thread::hardware_concurrency()));
}

// A process held to one processor (as `taskset -c 0` holds it) counts one, however many the
// machine has. The count is found once: the death test's child runs this test afresh, and finds
// it only after it is held.
TEST(UsableProcessors, AProcessHeldToOneProcessorCountsOne) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
          if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &one);
            break;
          }
        }
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::_Exit(99);
        std::_Exit(static_cast<int>(UsableProcessors()));
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace tolven::platform
