// MessagePump: hands at most one pending window message of the thread to its window per call, and
// costs next to nothing when nothing is pending.
//
// A long output calls it after every face or point, tens of millions of times. So a call only
// counts; every so many calls it reads the clock, and only every few milliseconds it asks the
// queue (PeekMessage). How many calls go between clock reads adapts to how fast the caller calls,
// so slow callers (a Shade transfer, one call per few milliseconds) still look on time.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolven::win32gui {

class MessagePump {
 public:
  using Clock = std::chrono::steady_clock;

  struct Tuning {
    // How often the queue is asked while nothing is pending.
    std::chrono::microseconds look_interval{15000};
    // The most calls that go between two clock reads; 1 reads the clock on every call.
    std::uint32_t max_stride = 1024;
  };

  MessagePump() : MessagePump(Tuning{}) {}
  explicit MessagePump(Tuning tuning) : tuning_(tuning) {}

  // Handles at most one pending message; returns at once when it is not yet time to look.
  void PumpOne() {
    if (++calls_ < stride_) return;
    Look();
  }

  // PumpOne for a caller that has itself let stride() - 1 calls pass since its last call (a
  // countdown in front of the pump, which then costs the caller's loop nothing): reads the clock
  // and looks when it is time.
  void PumpAfterStride() { Look(); }

  // The next call looks at the queue, however recently it last looked.
  void LookNow() {
    calls_ = stride_;
    next_look_ = Clock::time_point::min();
  }

  std::uint64_t looks() const { return looks_; }
  std::uint64_t dispatches() const { return dispatches_; }
  std::uint32_t stride() const { return stride_; }

 private:
  void Look();

  Tuning tuning_;
  std::uint32_t calls_ = 0;
  std::uint32_t stride_ = 1;
  Clock::time_point last_clock_read_{};
  Clock::time_point next_look_ = Clock::time_point::min();
  std::uint64_t looks_ = 0;
  std::uint64_t dispatches_ = 0;
};

// One pass of the one-message pump, unthrottled: PeekMessage (PM_NOREMOVE) for any window of the
// thread; when something is pending, GetMessage, then TranslateMessage and DispatchMessage. The
// quit message is taken from the queue and not dispatched. Dialog keys (Tab, Enter, Esc) are not
// handled: no IsDialogMessage here. Returns true when a message was taken.
bool PumpOneWindowMessage();

}  // namespace tolven::win32gui
