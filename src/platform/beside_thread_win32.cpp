/*
 * Runs one body at a time on a std::thread behind state_, which a move leaves null, so methods
 * check it before touching the thread.
 */
#include <thread>

#include "platform/beside_thread.h"
#include "platform/thread_scratch.h"

namespace tolven::platform {

// Windows spreads a process's threads over its processors by itself: a plain thread.
struct BesideThread::State {
  std::thread thread;
};

BesideThread::BesideThread() : state_(std::make_unique<State>()) {}

BesideThread::~BesideThread() { Join(); }

BesideThread::BesideThread(BesideThread&& other) noexcept : state_(std::move(other.state_)) {}

BesideThread& BesideThread::operator=(BesideThread&& other) noexcept {
  if (this != &other) {
    // Destroying a joinable std::thread calls std::terminate, so the old body is waited for before
    // its state is replaced.
    Join();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool BesideThread::started() const { return state_ && state_->thread.joinable(); }

void BesideThread::Start(std::function<void()> body, Where /*where*/) {
  if (!state_) state_ = std::make_unique<State>();
  // A body that has returned stays joinable until Join, so a second Start before then drops its
  // body.
  if (state_->thread.joinable()) return;
  state_->thread = std::thread([body = std::move(body)] {
    body();
    EndThreadScratch();
  });
}

int BesideThread::started_from() const { return -1; }

int BesideThread::started_on() const { return -1; }

void BesideThread::Join() {
  if (state_ && state_->thread.joinable()) state_->thread.join();
}

}  // namespace tolven::platform
