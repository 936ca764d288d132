// The one-event pump: how often it asks the toolkit, that it hands over at most one event per
// call, and that the events of the running application get through it.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <deque>
#include <thread>

#include "gui/wx_toolkit.h"
#include "wx_test_env.h"

namespace tolven::gui::testing {
namespace {

// A toolkit with a queue of window-system events and a queue of program events.
class FakeToolkit : public EventPump::Toolkit {
 public:
  int window_events = 0;
  int program_events = 0;
  int pending_asked = 0;
  int dispatched = 0;
  int processed = 0;

  bool Pending() override {
    ++pending_asked;
    return window_events > 0;
  }
  void DispatchOne() override {
    --window_events;
    ++dispatched;
  }
  bool HasQueued() override { return program_events > 0; }
  void ProcessQueued() override {
    processed += program_events;
    program_events = 0;
  }
};

EventPump::Tuning EveryCall() {
  EventPump::Tuning tuning;
  tuning.look_interval = std::chrono::microseconds(0);
  tuning.max_stride = 1;
  return tuning;
}

TEST(EventPumpTest, HandsOverAtMostOneEventPerCall) {
  FakeToolkit toolkit;
  toolkit.window_events = 5;
  EventPump pump(toolkit, EveryCall());
  for (int call = 1; call <= 3; ++call) {
    pump.PumpOne();
    EXPECT_EQ(toolkit.dispatched, call);
  }
  EXPECT_EQ(toolkit.window_events, 2);
}

TEST(EventPumpTest, ProgramEventsWaitUntilNoWindowEventIsPending) {
  FakeToolkit toolkit;
  toolkit.window_events = 1;
  toolkit.program_events = 3;
  EventPump pump(toolkit, EveryCall());
  pump.PumpOne();
  EXPECT_EQ(toolkit.dispatched, 1);
  EXPECT_EQ(toolkit.processed, 0);
  pump.PumpOne();
  EXPECT_EQ(toolkit.processed, 3);
}

TEST(EventPumpTest, AsksTheToolkitOnlyOncePerIntervalHoweverOftenItIsCalled) {
  FakeToolkit toolkit;
  EventPump::Tuning tuning;
  tuning.look_interval = std::chrono::hours(1);
  EventPump pump(toolkit, tuning);
  for (int call = 0; call < 1'000'000; ++call) pump.PumpOne();
  EXPECT_EQ(toolkit.pending_asked, 1);  // the first call looks, then not for an hour
  EXPECT_GT(pump.stride(), 1u);         // and the clock is read only every so many calls

  // An event that arrives meanwhile waits for the interval, unless the caller asks to look now.
  toolkit.window_events = 1;
  pump.PumpOne();
  EXPECT_EQ(toolkit.dispatched, 0);
  pump.LookNow();
  pump.PumpOne();
  EXPECT_EQ(toolkit.dispatched, 1);
}

TEST(EventPumpTest, LooksOnTimeWhenTheCallerIsSlow) {
  FakeToolkit toolkit;
  EventPump::Tuning tuning;
  tuning.look_interval = std::chrono::microseconds(1000);
  EventPump pump(toolkit, tuning);
  // A slow caller (one call every 2 ms, like a transfer waiting on another program) is looked
  // after on every call: the clock is read each time.
  for (int call = 0; call < 5; ++call) {
    pump.PumpOne();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(toolkit.pending_asked, 5);
  EXPECT_EQ(pump.stride(), 1u);
}

TEST(EventPumpTest, AfterAPauseTheStrideShrinksAtOnce) {
  FakeToolkit toolkit;
  EventPump::Tuning tuning;
  tuning.look_interval = std::chrono::hours(1);
  EventPump pump(toolkit, tuning);
  for (int call = 0; call < 1'000'000; ++call) pump.PumpOne();
  ASSERT_GT(pump.stride(), 64u);
  // A caller behind a countdown, after a pause of at least 50 ms (an output that waits for a
  // dialog of another program, pumping a few times per poll): the next stride is what fits into
  // the longest gap at that rate, not half the last one, so the caller is back on time at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pump.PumpAfterStride();
  EXPECT_LE(pump.stride(), 1024u * 200 / 50000 + 1);
}

TEST(EventPumpTest, AfterAnEventItLooksAgainAtOnceToDrainABurst) {
  FakeToolkit toolkit;
  toolkit.window_events = 3;  // a click: press, release, repaint
  EventPump::Tuning tuning;
  tuning.look_interval = std::chrono::hours(1);
  tuning.max_stride = 1;
  EventPump pump(toolkit, tuning);
  for (int call = 0; call < 4; ++call) pump.PumpOne();
  EXPECT_EQ(toolkit.dispatched, 3);
}

TEST(EventPumpTest, DeliversTheRunningApplicationsQueuedAndWindowEvents) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "pump");
  frame->Show();
  ProcessEventsFor(std::chrono::milliseconds(100));
  WxToolkit toolkit;
  EventPump pump(toolkit, EveryCall());

  bool called = false;
  frame->CallAfter([&called] { called = true; });
  for (int call = 0; call < 1000 && !called; ++call) pump.PumpOne();
  EXPECT_TRUE(called);

  // With nothing left, a call returns without handing anything over.
  ProcessEventsFor(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  pump.PumpOne();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  frame->Destroy();
  ProcessEventsFor(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace tolven::gui::testing
