#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/beside_thread.h"

namespace tolven::platform {

struct BesideThread::State {
  std::function<void()> body;
  pthread_t thread{};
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

void* RunBody(void* state_pointer) {
  auto* state = static_cast<BesideThread::State*>(state_pointer);
#ifdef __linux__
  state->on.store(sched_getcpu(), std::memory_order_release);
  // Started away from its creator: from here on it may run anywhere the program may.
  if (state->restore)
    pthread_setaffinity_np(pthread_self(), sizeof state->allowed, &state->allowed);
#endif
  state->body();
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

void BesideThread::Start(std::function<void()> body) {
  if (!state_) state_ = std::make_unique<State>();
  if (state_->started) return;
  state_->body = std::move(body);
  pthread_attr_t attributes;
  if (const int failed = pthread_attr_init(&attributes); failed != 0) {
    throw std::system_error(failed, std::generic_category(), "pthread_attr_init");
  }
#ifdef __linux__
  CPU_ZERO(&state_->allowed);
  const int here = sched_getcpu();
  state_->from = here;
  if (here >= 0 && here < CPU_SETSIZE &&
      sched_getaffinity(0, sizeof state_->allowed, &state_->allowed) == 0 &&
      CPU_ISSET(here, &state_->allowed) && CPU_COUNT(&state_->allowed) > 1) {
    cpu_set_t others = state_->allowed;
    CPU_CLR(here, &others);
    state_->restore = pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
  }
#endif
  const int failed = pthread_create(&state_->thread, &attributes, RunBody, state_.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) throw std::system_error(failed, std::generic_category(), "pthread_create");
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
}

}  // namespace tolven::platform
