// BufferRing: a few output buffers and a thread that writes the filled ones to an OutputSink, in
// order, while the caller fills the next one, so that formatting and writing overlap.
//
// One thread (the caller) fills current() and hands it over with HandOff, which gives it the next
// buffer; it waits only when every buffer is still to be written. Either thread, before it sleeps
// for the other, watches for it for a fraction of a millisecond: a buffer is filled or written in
// about that time, and waking a sleeping thread costs more than the watching. The ring's own thread
// writes the handed-over buffers one after the other and is the only one to touch the sink until
// Drain returns. The first failed write ends the writing: every later buffer is dropped unwritten,
// and the caller learns of the failure at a hand-off (the first one after the write failed, and at
// the latest once the failed buffer's turn comes round again) or at Drain. Drain waits until every
// handed-over byte has reached the sink, so the caller may close the sink afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output/output_sink.h"
#include "platform/beside_thread.h"

namespace tolven {

class BufferRing {
 public:
  struct Shape {
    std::size_t buffers = 4;
    std::size_t buffer_size = std::size_t{1} << 20;
    // The first grow_after hand-offs use buffers of first_size (0: buffer_size): a short output
    // then touches, maps and frees only a small ring, a long one moves on to the large buffers
    // whose hand-offs cost less per byte.
    std::size_t first_size = 0;
    std::uint64_t grow_after = 0;
  };

  BufferRing(OutputSink& sink, Shape shape);
  // Writes what was handed over (unless a write failed), then ends the thread.
  ~BufferRing();
  BufferRing(const BufferRing&) = delete;
  BufferRing& operator=(const BufferRing&) = delete;

  // The buffer being filled, and its size.
  char* current() { return current_; }
  std::size_t capacity() const { return capacity_; }
  // Makes the current buffer at least size bytes large; its content is not kept.
  void Grow(std::size_t size);

  // Hands over the first size bytes of the current buffer and makes the next buffer current.
  // False once a write has failed; from then on nothing is handed over and the bytes are dropped.
  bool HandOff(std::size_t size);
  // Waits until everything handed over has been written. False once a write has failed.
  bool Drain();
  // A write has failed, as known at the last hand-off or drain.
  bool failed() const { return failed_; }
  // Passes the writer's estimate of the whole output's size to the sink (OutputSink::ExpectSize),
  // from the ring's thread, before its next write.
  void ExpectSize(std::uint64_t bytes) { estimate_.Set(bytes); }

  // Called on the caller's thread every kWaitSlice while it waits for the ring's thread (a slow
  // medium): the window's pump, so that it stays responsive and an Abort click gets through.
  static constexpr std::chrono::milliseconds kWaitSlice{10};
  void SetWaitHandler(std::function<void()> handler) { wait_handler_ = std::move(handler); }

 private:
  struct Slot {
    std::unique_ptr<char[]> data;
    std::size_t capacity = 0;
    std::size_t size = 0;  // bytes handed over
  };

  void MakeCurrent(Slot& slot);
  // Waits on written_ until done(), calling the wait handler (unlocked) every kWaitSlice.
  template <typename Done>
  void WaitForWriter(std::unique_lock<std::mutex>& lock, Done done);
  void WriteHandedOver();

  OutputSink& sink_;
  std::vector<Slot> slots_;
  std::size_t buffer_size_;
  std::size_t first_size_;
  std::uint64_t grow_after_;
  char* current_ = nullptr;
  std::size_t capacity_ = 0;
  std::uint64_t next_ = 0;  // the caller's count of hand-offs; slot next_ % buffers is current
  bool failed_ = false;     // the caller's copy of write_failed_
  std::function<void()> wait_handler_;

  std::mutex mutex_;
  std::condition_variable handed_over_;  // the caller handed a buffer over, or is stopping
  std::condition_variable written_;      // the thread finished a buffer
  std::uint64_t handed_ = 0;             // buffers handed over (guarded by mutex_)
  // Bumped under the lock at every hand-off, drain and stop, and done_ mirrored: what a spinning
  // thread watches without the lock.
  std::atomic<std::uint64_t> caller_events_{0};
  std::atomic<std::uint64_t> done_seen_{0};
  SizeEstimate estimate_;
  std::uint64_t done_ = 0;              // buffers written or dropped (guarded)
  bool write_failed_ = false;           // guarded
  bool stopping_ = false;               // guarded
  bool draining_ = false;               // the caller waits for every buffer (guarded)
  bool writer_waiting_ = false;         // the thread sleeps for buffers (guarded)
  bool caller_waiting_ = false;         // the caller sleeps for a buffer or the drain (guarded)
  const std::uint64_t wake_writer_at_;  // buffers waiting that wake the thread
  const std::uint64_t wake_caller_at_;  // free buffers that wake a waiting caller
  platform::BesideThread thread_;       // started at the first hand-off
};

}  // namespace tolven
