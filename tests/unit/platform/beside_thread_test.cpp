#include "platform/beside_thread.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace tolven::platform {
namespace {

using std::chrono_literals::operator""ms;

// Body runs once, Join waits for it, a second Start is ignored, and the destructor joins a thread
// nobody joined.
TEST(BesideThread, RunsItsBodyOnceAndIsJoinedBeforeItGoes) {
  std::atomic<int> runs{0};
  std::atomic<bool> finished{false};
  {
    BesideThread thread;
    EXPECT_FALSE(thread.started());
    thread.Start([&] {
      std::this_thread::sleep_for(20ms);
      ++runs;
      finished = true;
    });
    thread.Start([&] { runs += 100; });
    EXPECT_TRUE(thread.started());
    thread.Join();
    EXPECT_TRUE(finished);
    thread.Join();  // a second Join does nothing
  }
  EXPECT_EQ(runs, 1);

  finished = false;
  {
    BesideThread thread;
    thread.Start([&] {
      std::this_thread::sleep_for(20ms);
      finished = true;
    });
  }
  EXPECT_TRUE(finished) << "the destructor returned before the body";
}

// A started thread moved into another (and into a list) is joined there; the one it left is
// empty, and a thread assigned over a running one joins that first.
TEST(BesideThread, AMovedThreadIsJoinedByItsNewOwner) {
  std::atomic<int> finished{0};
  BesideThread first;
  first.Start([&] {
    std::this_thread::sleep_for(10ms);
    ++finished;
  });
  BesideThread second(std::move(first));
  EXPECT_FALSE(first.started());
  first.Join();
  EXPECT_TRUE(second.started());

  BesideThread third;
  third.Start([&] {
    std::this_thread::sleep_for(10ms);
    ++finished;
  });
  third = std::move(second);  // waits for the thread third ran
  EXPECT_GE(finished.load(), 1);
  third.Join();
  EXPECT_EQ(finished, 2);
}

#ifdef __linux__
// With more than one processor to use, the thread begins on another processor than the one that
// started it, and then may run wherever its creator may.
TEST(BesideThread, BeginsOnAnotherProcessorThenMayRunAnywhere) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "a single processor";
  for (int i = 0; i < 20; ++i) {
    cpu_set_t inside;
    CPU_ZERO(&inside);
    BesideThread thread;
    thread.Start([&] { sched_getaffinity(0, sizeof inside, &inside); });
    thread.Join();
    ASSERT_GE(thread.started_from(), 0);
    EXPECT_NE(thread.started_on(), thread.started_from());
    EXPECT_TRUE(CPU_ISSET(thread.started_on(), &allowed));
    EXPECT_TRUE(CPU_EQUAL(&inside, &allowed)) << "the body ran with a narrowed set";
  }
}
#endif

}  // namespace
}  // namespace tolven::platform
