#include "mesh/mesh_output.h"

#include <utility>

namespace tolven::mesh {

void Chunk::Grow(std::size_t need) {
  const std::size_t grown = std::max(need, 2 * capacity);
  std::unique_ptr<char[]> bigger(new char[grown]);  // not cleared: it is written over
  if (size > 0) std::memcpy(bigger.get(), data.get(), size);
  data = std::move(bigger);
  capacity = grown;
}

MeshOutput::MeshOutput(OutputSink& sink) : sink_(sink) {
  fill_.Grow(kCapacity);
  thread_ = std::thread([this] { WriteLoop(); });
}

MeshOutput::~MeshOutput() {
  Flush();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void MeshOutput::WriteLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopped with nothing left to write
    Chunk chunk = std::move(queued_.front());
    queued_.pop_front();
    writing_ = true;
    const bool skip = failed_;  // after a failure nothing more reaches the sink
    lock.unlock();
    const bool ok = skip || chunk.size == 0 || sink_.Write(chunk.data.get(), chunk.size);
    lock.lock();
    writing_ = false;
    if (!ok) failed_ = true;
    chunk.size = 0;
    // Kept for reuse (a new allocation would fault its pages in again), up to the most that can
    // be in use at once.
    if (spare_.size() < kMaxSpare) spare_.push_back(std::move(chunk));
    changed_.notify_all();
  }
}

void MeshOutput::AppendChunk(Chunk&& chunk) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.size() < kMaxQueued; });
  queued_.push_back(std::move(chunk));
  lock.unlock();
  changed_.notify_all();
}

Chunk MeshOutput::TakeChunk() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return {};
  Chunk chunk = std::move(spare_.back());
  spare_.pop_back();
  return chunk;
}

void MeshOutput::Drain() {
  if (fill_.size == 0) return;
  Chunk next = TakeChunk();
  if (next.capacity < kCapacity) next.Grow(kCapacity);
  AppendChunk(std::move(fill_));
  fill_ = std::move(next);
}

bool MeshOutput::Flush() {
  Drain();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !writing_; });
  return !failed_;
}

bool MeshOutput::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace tolven::mesh
