#include "output/buffer_ring.h"

#include <algorithm>

#include "platform/spin_wait.h"

namespace tolven {

using platform::SpinBriefly;

BufferRing::BufferRing(OutputSink& sink, Shape shape)
    : sink_(sink),
      slots_(std::max<std::size_t>(shape.buffers, 1)),
      buffer_size_(std::max<std::size_t>(shape.buffer_size, 1)),
      first_size_(shape.first_size == 0 ? buffer_size_ : std::min(shape.first_size, buffer_size_)),
      grow_after_(shape.grow_after),
      wake_writer_at_(std::max<std::uint64_t>(slots_.size() / 2, 1)),
      // A waiting caller is woken as soon as one buffer is free: while it waits it does not pump
      // the window's events, so on a slow medium that wait is kept to one buffer's write.
      wake_caller_at_(1) {
  MakeCurrent(slots_[0]);
}

BufferRing::~BufferRing() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    caller_events_.fetch_add(1, std::memory_order_release);
    handed_over_.notify_one();
  }
  thread_.Join();
}

void BufferRing::MakeCurrent(Slot& slot) {
  // Buffers are made when first needed, and left unfilled: a small output touches one buffer
  // only as far as it is written. The slot is free here (its last hand-off is written).
  const std::size_t wanted = next_ < grow_after_ ? first_size_ : buffer_size_;
  if (slot.capacity < wanted) {
    slot.data = std::make_unique_for_overwrite<char[]>(wanted);
    slot.capacity = wanted;
  }
  current_ = slot.data.get();
  capacity_ = slot.capacity;
}

void BufferRing::Grow(std::size_t size) {
  Slot& slot = slots_[next_ % slots_.size()];
  if (slot.capacity >= size) return;
  slot.data = std::make_unique_for_overwrite<char[]>(size);
  slot.capacity = size;
  MakeCurrent(slot);
}

template <typename Done>
void BufferRing::WaitForWriter(std::unique_lock<std::mutex>& lock, Done done) {
  if (!wait_handler_) return written_.wait(lock, done);
  while (!written_.wait_for(lock, kWaitSlice, done)) {
    lock.unlock();
    wait_handler_();
    lock.lock();
  }
}

bool BufferRing::HandOff(std::size_t size) {
  if (failed_) return false;
  if (size == 0) return true;
  const std::uint64_t count = slots_.size();
  slots_[next_ % count].size = size;
  ++next_;
  // The thread starts with its first buffer waiting: started earlier, it would go to sleep while
  // the caller reads its input, and a woken thread is often moved onto the waker's processor,
  // where the two then take turns instead of running side by side.
  if (!thread_.started()) thread_.Start([this] { WriteHandedOver(); });
  // The next slot was last used count hand-offs ago; it is free once that buffer is done.
  if (done_seen_.load(std::memory_order_acquire) + count <= next_) {
    SpinBriefly([&] { return done_seen_.load(std::memory_order_acquire) + count > next_; });
  }
  {
    std::unique_lock lock(mutex_);
    handed_ = next_;
    caller_events_.fetch_add(1, std::memory_order_release);
    if (writer_waiting_ && (handed_ - done_ >= wake_writer_at_ || done_ == 0)) {
      handed_over_.notify_one();
    }
    if (done_ + count <= next_ && !write_failed_) {
      caller_waiting_ = true;
      WaitForWriter(lock, [&] { return done_ + count > next_ || write_failed_; });
      caller_waiting_ = false;
    }
    failed_ = write_failed_;
  }
  // After a failure the thread drops every buffer unread, so the next one is free either way.
  MakeCurrent(slots_[next_ % count]);
  return !failed_;
}

bool BufferRing::Drain() {
  std::unique_lock lock(mutex_);
  if (done_ != handed_) {
    draining_ = true;
    caller_events_.fetch_add(1, std::memory_order_release);
    if (writer_waiting_) handed_over_.notify_one();
    caller_waiting_ = true;
    WaitForWriter(lock, [&] { return done_ == handed_; });
    caller_waiting_ = false;
    draining_ = false;
  }
  failed_ = write_failed_;
  return !failed_;
}

void BufferRing::WriteHandedOver() {
  const std::uint64_t count = slots_.size();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (done_ == handed_) {
      if (stopping_) return;  // everything handed over is done
      // Waking a thread costs microseconds: the writer sleeps until a few buffers wait, or the
      // caller waits for the last ones, or stops. The first buffer is written at once, so that
      // the file starts to grow while the caller fills the next ones.
      const std::uint64_t events = caller_events_.load(std::memory_order_relaxed);
      lock.unlock();
      const bool changed =
          SpinBriefly([&] { return caller_events_.load(std::memory_order_acquire) != events; });
      lock.lock();
      if (changed) continue;
      writer_waiting_ = true;
      handed_over_.wait(lock, [&] {
        return handed_ - done_ >= wake_writer_at_ ||
               (done_ < handed_ && (draining_ || done_ == 0)) || stopping_;
      });
      writer_waiting_ = false;
      continue;
    }
    const Slot& slot = slots_[done_ % count];
    const bool skip = write_failed_;
    lock.unlock();
    if (!skip) estimate_.PassTo(sink_);
    const bool ok = skip || sink_.Write(slot.data.get(), slot.size);
    lock.lock();
    if (!ok) write_failed_ = true;
    ++done_;
    done_seen_.store(done_, std::memory_order_release);
    // The caller, waiting for a buffer, is woken once wake_caller_at_ are free (or all are done,
    // or a write failed).
    if (caller_waiting_ &&
        (done_ + count >= handed_ + wake_caller_at_ || done_ == handed_ || write_failed_)) {
      written_.notify_one();
    }
  }
}

}  // namespace tolven
