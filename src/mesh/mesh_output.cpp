#include "mesh/mesh_output.h"

namespace tolven::mesh {

MeshOutput::MeshOutput(OutputSink& sink) : sink_(sink) {
  buffers_[0].resize(kCapacity);
  buffers_[1].resize(kCapacity);
  fill_ = buffers_[0].data();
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
    changed_.wait(lock, [this] { return stop_ || pending_ != nullptr; });
    if (pending_ == nullptr) return;  // stopped with nothing left to write
    const char* data = pending_;
    const std::size_t size = pending_size_;
    const bool skip = failed_;  // after a failure nothing more reaches the sink
    lock.unlock();
    const bool ok = skip || sink_.Write(data, size);
    lock.lock();
    if (!ok) failed_ = true;
    pending_ = nullptr;
    changed_.notify_all();
  }
}

void MeshOutput::Drain() {
  if (used_ == 0) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  pending_ = fill_;
  pending_size_ = used_;
  handed_ += used_;
  used_ = 0;
  fill_ = fill_ == buffers_[0].data() ? buffers_[1].data() : buffers_[0].data();
  lock.unlock();
  changed_.notify_all();
}

bool MeshOutput::Flush() {
  Drain();
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  return !failed_;
}

bool MeshOutput::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace tolven::mesh
