// EventPump: hands at most one pending window-system event to the toolkit per call, and costs
// next to nothing when nothing is pending. Toolkit-neutral: the wxWidgets and the Win32 window
// layers each give it their toolkit.
//
// A long output calls it after every face or point, tens of millions of times. Asking the toolkit
// whether an event is pending takes microseconds, reading the clock tens of nanoseconds and
// counting one: so a call counts, every so many calls it reads the clock, and only every few
// milliseconds it asks the toolkit. How many calls go between clock reads (the stride) adapts to
// how fast the caller calls, so slow callers (one call per millisecond) still look on time: it
// doubles while clock reads come too close, and shrinks at once in proportion when they come too
// far apart (a new output after a pause starts from one call).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

namespace tolven {

class EventPump {
 public:
  using Clock = std::chrono::steady_clock;

  // What the pump needs of the toolkit.
  class Toolkit {
   public:
    virtual ~Toolkit() = default;
    // True when an event of the window system is waiting.
    virtual bool Pending() = 0;
    // Handles one waiting event of the window system (called only after Pending() said yes).
    virtual void DispatchOne() = 0;
    // True when events queued inside the program (posted to a handler) wait to be processed.
    virtual bool HasQueued() = 0;
    virtual void ProcessQueued() = 0;
  };

  struct Tuning {
    // How often the toolkit is asked while nothing is pending.
    std::chrono::microseconds look_interval{15000};
    // The most calls that go between two clock reads; 1 reads the clock on every call.
    std::uint32_t max_stride = 1024;
  };

  explicit EventPump(Toolkit& toolkit) : EventPump(toolkit, Tuning{}) {}
  EventPump(Toolkit& toolkit, Tuning tuning) : toolkit_(toolkit), tuning_(tuning) {}

  // Handles at most one pending event; returns at once when it is not yet time to look.
  void PumpOne() {
    if (++calls_ < stride_) return;
    Look();
  }
  // PumpOne for a caller that has itself let stride() - 1 calls pass since its last call (a
  // countdown in front of the pump, which then costs the caller's loop nothing): reads the clock
  // and looks when it is time.
  void PumpAfterStride() { Look(); }

  // The pump as an output's host drives it, after a countdown of OutputInterval() calls of its
  // own. An observer (tests that act during a run) is called on every output call: while one is
  // set the output comes here on every call and PumpOne counts; without one (the program) only
  // every stride() calls, so the hook costs the hot path nothing.
  void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }
  void PumpForOutput() {
    if (observer_) {
      observer_();
      PumpOne();
      return;
    }
    PumpAfterStride();
  }
  std::uint32_t OutputInterval() const { return observer_ ? 1 : stride_; }

  // The next call looks at the toolkit, however recently it last looked.
  void LookNow() {
    calls_ = stride_;
    next_look_ = Clock::time_point::min();
  }

  // What the pump has done so far: looks at the toolkit, events handed over, and the time spent
  // in the toolkit (asking and handling), for benchmarks.
  std::uint64_t looks() const { return looks_; }
  std::uint64_t dispatches() const { return dispatches_; }
  Clock::duration toolkit_time() const { return toolkit_time_; }
  std::uint32_t stride() const { return stride_; }

 private:
  void Look();

  Toolkit& toolkit_;
  Tuning tuning_;
  std::function<void()> observer_;
  std::uint32_t calls_ = 0;
  std::uint32_t stride_ = 1;
  Clock::time_point last_clock_read_{};
  Clock::time_point next_look_ = Clock::time_point::min();
  std::uint64_t looks_ = 0;
  std::uint64_t dispatches_ = 0;
  Clock::duration toolkit_time_{};
};

}  // namespace tolven
