#include "platform/beside_thread.h"

#include <gtest/gtest.h>

#include "platform/thread_scratch.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <thread>
#include <utility>

namespace tolven::platform {
namespace {

using std::chrono_literals::operator""ms;

// A thread's scratch objects are its own, kept from call to call, and destroyed (the last made
// first) as its body returns: not left to the runtime's end of the thread.
struct Counted {
  static inline std::atomic<int> alive{0};
  Counted() { ++alive; }
  ~Counted() { --alive; }
  int uses = 0;
};

Counted& Scratch() {
  thread_local Counted* slot = nullptr;
  return ThreadScratch(slot);
}

TEST(ThreadScratch, KeptAcrossCallsAndDestroyedAsTheThreadsBodyReturns) {
  std::atomic<int> alive_in_body{0};
  std::atomic<int> uses{0};
  BesideThread thread;
  thread.Start([&] {
    ++Scratch().uses;
    ++Scratch().uses;
    uses = Scratch().uses;
    alive_in_body = Counted::alive.load();
  });
  thread.Join();
  EXPECT_EQ(uses, 2);
  EXPECT_EQ(alive_in_body, 1);
  EXPECT_EQ(Counted::alive, 0);
  // Released on demand too, and made anew by the next use.
  ++Scratch().uses;
  EndThreadScratch();
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(Scratch().uses, 0);
  EndThreadScratch();
}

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

// Started anywhere, the thread begins with its creator's processors.
TEST(BesideThread, StartedAnywhereItBeginsWithTheWholeSet) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  cpu_set_t inside;
  CPU_ZERO(&inside);
  BesideThread thread;
  thread.Start([&] { sched_getaffinity(0, sizeof inside, &inside); },
               BesideThread::Where::anywhere);
  thread.Join();
  EXPECT_TRUE(CPU_EQUAL(&inside, &allowed));
}

// A word near the low end of the calling thread's stack, in the part the thread never used:
// where the system's library gives that part back as the thread ends, the next thread on the
// same stack reads zero there.
volatile std::uint64_t* DeepInTheStack() {
  pthread_attr_t attributes;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return nullptr;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return reinterpret_cast<volatile std::uint64_t*>(static_cast<char*>(low) + 64 * 1024);
}

constexpr std::uint64_t kMark = 0x746f6c76656e5354;

// A joined thread's stack is kept as it was for the next thread (nothing given back, so no
// processor's address cache is flushed as threads end), while threads that run at once each
// have a stack of their own.
TEST(BesideThread, AJoinedThreadsStackIsKeptForTheNextAndThreadsAtOnceHaveTheirOwn) {
  for (BesideThread::Where where :
       {BesideThread::Where::beside_caller, BesideThread::Where::anywhere}) {
    std::uintptr_t first_frame = 0;
    std::uintptr_t next_frame = 0;
    bool marked = false;
    BesideThread first;
    first.Start(
        [&] {
          first_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
          if (volatile std::uint64_t* deep = DeepInTheStack()) *deep = kMark;
        },
        where);
    first.Join();
    BesideThread next;
    next.Start(
        [&] {
          next_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
          volatile std::uint64_t* deep = DeepInTheStack();
          marked = deep && *deep == kMark;
        },
        where);
    next.Join();
    EXPECT_LT(first_frame > next_frame ? first_frame - next_frame : next_frame - first_frame,
              std::uintptr_t{1} << 20)
        << "the next thread ran on another stack";
    EXPECT_TRUE(marked) << "the stack's unused part was given back";
  }

  constexpr int kAtOnce = 6;
  std::atomic<int> running{0};
  std::uintptr_t frames[kAtOnce] = {};
  {
    BesideThread threads[kAtOnce];
    for (int i = 0; i < kAtOnce; ++i) {
      threads[i].Start(
          [&, i] {
            frames[i] = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            ++running;
            while (running.load() < kAtOnce) std::this_thread::yield();
          },
          BesideThread::Where::anywhere);
    }
  }
  std::sort(std::begin(frames), std::end(frames));
  for (int i = 1; i < kAtOnce; ++i) EXPECT_GE(frames[i] - frames[i - 1], std::uintptr_t{1} << 20);
}
#endif

}  // namespace
}  // namespace tolven::platform
