// WorkPool: a few threads that run jobs handed to them, and batches of jobs to wait for, so that
// a writer compresses the tiles (or bands) of one part of its output on every processor while it
// reads the next part.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolven::raster {

class WorkPool {
 public:
  // Jobs that can be waited for together.
  class Batch {
   public:
    // Until every job added to the batch has run.
    void Wait() {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] { return pending_ == 0; });
    }

   private:
    friend class WorkPool;
    std::mutex mutex_;
    std::condition_variable done_;
    std::size_t pending_ = 0;
  };

  // workers threads; with 0 or 1 the jobs run on the thread that adds them.
  explicit WorkPool(unsigned workers);
  ~WorkPool();  // waits for the jobs added

  void Add(Batch& batch, std::function<void()> job);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<Batch*, std::function<void()>>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tolven::raster
