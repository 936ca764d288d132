/*
 * Runs jobs, taken in the order added, on the pool's threads, or inside Add when there are none.
 */
#include "raster/work_pool.h"

#include "platform/thread_scratch.h"

namespace tolven::raster {

WorkPool::WorkPool(unsigned workers) {
  if (workers < 2) return;
  for (unsigned i = 0; i < workers; ++i)
    threads_.emplace_back([this] {
      Run();
      // The workers' compressors (tile_codec.cpp) go with them.
      platform::EndThreadScratch();
    });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkPool::Add(Batch& batch, std::function<void()> job) {
  if (threads_.empty()) {
    job();
    return;
  }
  {
    // Counted before the job is queued, so a quick worker cannot lower pending_ before it was
    // raised.
    std::lock_guard lock(batch.mutex_);
    ++batch.pending_;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.emplace_back(&batch, std::move(job));
  }
  wake_.notify_one();
}

void WorkPool::Run() {
  for (;;) {
    std::pair<Batch*, std::function<void()>> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      // Ending threads first drain the queue, so jobs already added still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.second();
    Batch& batch = *job.first;
    // Notifying under the lock keeps Wait from returning while notify_all still uses the batch.
    std::lock_guard lock(batch.mutex_);
    if (--batch.pending_ == 0) batch.done_.notify_all();
  }
}

}  // namespace tolven::raster
