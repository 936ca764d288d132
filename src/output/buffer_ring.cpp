#include "output/buffer_ring.h"

#include <algorithm>

namespace tolven {

BufferRing::BufferRing(OutputSink& sink, Shape shape)
    : sink_(sink),
      slots_(std::max<std::size_t>(shape.buffers, 1)),
      buffer_size_(std::max<std::size_t>(shape.buffer_size, 1)) {
  MakeCurrent(slots_[0]);
  thread_ = std::thread([this] { WriteHandedOver(); });
}

BufferRing::~BufferRing() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  handed_over_.notify_one();
  thread_.join();
}

void BufferRing::MakeCurrent(Slot& slot) {
  // Buffers are made when first needed, and left unfilled: a small output touches one buffer
  // only as far as it is written.
  if (slot.data == nullptr) {
    slot.data = std::make_unique_for_overwrite<char[]>(buffer_size_);
    slot.capacity = buffer_size_;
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

bool BufferRing::HandOff(std::size_t size) {
  if (failed_) return false;
  if (size == 0) return true;
  const std::size_t count = slots_.size();
  slots_[next_ % count].size = size;
  ++next_;
  {
    std::unique_lock lock(mutex_);
    handed_ = next_;
    lock.unlock();
    handed_over_.notify_one();
    lock.lock();
    // The next slot was last used count hand-offs ago; it is free once that buffer is done.
    written_.wait(lock, [&] { return done_ + count > next_ || write_failed_; });
    failed_ = write_failed_;
  }
  // After a failure the thread drops every buffer unread, so the next one is free either way.
  MakeCurrent(slots_[next_ % count]);
  return !failed_;
}

bool BufferRing::Drain() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [&] { return done_ == handed_; });
  failed_ = write_failed_;
  return !failed_;
}

void BufferRing::WriteHandedOver() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_over_.wait(lock, [&] { return done_ < handed_ || stopping_; });
    if (done_ == handed_) return;  // stopping, and everything handed over is done
    const Slot& slot = slots_[done_ % slots_.size()];
    const bool skip = write_failed_;
    lock.unlock();
    const bool ok = skip || sink_.Write(slot.data.get(), slot.size);
    lock.lock();
    if (!ok) write_failed_ = true;
    ++done_;
    written_.notify_one();
  }
}

}  // namespace tolven
