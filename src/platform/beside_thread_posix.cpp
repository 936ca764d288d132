#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/beside_thread.h"
#include "platform/thread_scratch.h"

namespace tolven::platform {

struct BesideThread::State {
  std::function<void()> body;
  pthread_t thread{};
  void* stack = nullptr;  // the lowest address of the stack's mapping, its guard page
  bool started = false;
  bool joined = false;
  int from = -1;
  std::atomic<int> on{-1};
#ifdef __linux__
  cpu_set_t allowed;  // where the program may run: the thread's own set once it has started
  bool restore = false;
#endif
};

namespace {

// Stacks for the program's threads, mapped once and kept: a stack the system library makes for a
// thread has its unused part given back (madvise) as the thread ends, which flushes the address
// caches of every processor the process runs on; one the program provides is left as it is. The
// pool holds as many stacks as threads ever ran at once; the few pages each has touched stay.
class StackPool {
 public:
  // Room as the system library gives by default; only the pages a thread touches are memory.
  static constexpr std::size_t kStackBytes = std::size_t{8} << 20;
  static constexpr std::size_t kGuardBytes = std::size_t{64} << 10;  // faults an overflow

  // A stack's mapping (guard page first), or nullptr when none can be mapped.
  void* Take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        void* stack = free_.back();
        free_.pop_back();
        return stack;
      }
    }
    void* mapped = mmap(nullptr, kGuardBytes + kStackBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    if (mprotect(mapped, kGuardBytes, PROT_NONE) != 0) {
      munmap(mapped, kGuardBytes + kStackBytes);
      return nullptr;
    }
    return mapped;
  }

  // Takes back a stack whose thread has been joined.
  void Give(void* stack) {
    std::lock_guard lock(mutex_);
    free_.push_back(stack);
  }

  static void* Usable(void* stack) { return static_cast<char*>(stack) + kGuardBytes; }

 private:
  std::mutex mutex_;
  std::vector<void*> free_;
};

// Never destroyed: a thread may still be joined while the program ends.
StackPool& Stacks() {
  static StackPool* pool = new StackPool;
  return *pool;
}

void* RunBody(void* state_pointer) {
  auto* state = static_cast<BesideThread::State*>(state_pointer);
#ifdef __linux__
  state->on.store(sched_getcpu(), std::memory_order_release);
  // Started away from its creator: from here on it may run anywhere the program may.
  if (state->restore)
    pthread_setaffinity_np(pthread_self(), sizeof state->allowed, &state->allowed);
#endif
  state->body();
  EndThreadScratch();
  return nullptr;
}

}  // namespace

BesideThread::BesideThread() : state_(std::make_unique<State>()) {}

BesideThread::~BesideThread() { Join(); }

BesideThread::BesideThread(BesideThread&& other) noexcept : state_(std::move(other.state_)) {}

BesideThread& BesideThread::operator=(BesideThread&& other) noexcept {
  if (this != &other) {
    Join();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool BesideThread::started() const { return state_ && state_->started; }

void BesideThread::Start(std::function<void()> body, [[maybe_unused]] Where where) {
  if (!state_) state_ = std::make_unique<State>();
  if (state_->started) return;
  state_->body = std::move(body);
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) {
    throw std::system_error(failed, std::generic_category(), "pthread_attr_init");
  }
  // Without a stack of our own the thread takes one of the system library's, as usual.
  state_->stack = Stacks().Take();
  if (state_->stack && pthread_attr_setstack(&attributes, StackPool::Usable(state_->stack),
                                             StackPool::kStackBytes) != 0) {
    Stacks().Give(state_->stack);
    state_->stack = nullptr;
  }
#ifdef __linux__
  CPU_ZERO(&state_->allowed);
  const int here = sched_getcpu();
  state_->from = here;
  if (where == Where::beside_caller && here >= 0 && here < CPU_SETSIZE &&
      sched_getaffinity(0, sizeof state_->allowed, &state_->allowed) == 0 &&
      CPU_ISSET(here, &state_->allowed) && CPU_COUNT(&state_->allowed) > 1) {
    cpu_set_t others = state_->allowed;
    CPU_CLR(here, &others);
    state_->restore = pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
  }
#endif
  const int failed = pthread_create(&state_->thread, &attributes, RunBody, state_.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    if (state_->stack) Stacks().Give(state_->stack);
    state_->stack = nullptr;
    throw std::system_error(failed, std::generic_category(), "pthread_create");
  }
  state_->started = true;
}

int BesideThread::started_from() const { return state_ ? state_->from : -1; }

int BesideThread::started_on() const {
  return state_ ? state_->on.load(std::memory_order_acquire) : -1;
}

void BesideThread::Join() {
  if (!state_ || !state_->started || state_->joined) return;
  pthread_join(state_->thread, nullptr);
  state_->joined = true;
  // The thread has ended: nothing runs on its stack any more.
  if (state_->stack) Stacks().Give(state_->stack);
  state_->stack = nullptr;
}

}  // namespace tolven::platform
