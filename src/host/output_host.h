// The host of a long output: busy state, the abort flag, the one-message pump and the progress bar.
//
// The writers and the Shade link reach the window (or the command line, or a test) only through
// this interface, so every front end drives the same code.
#pragma once

#include <cstdint>
#include <functional>

namespace tolven {

class OutputHost {
 public:
  virtual ~OutputHost() = default;

  // true: only Abort is enabled; false: the command buttons are enabled again, Abort disabled.
  virtual void SetBusyState(bool running) = 0;

  // 1 while the output may go on, 0 once Abort was pressed. Only outputs set it to 1.
  virtual int ProcessingFlag() const = 0;
  virtual void SetProcessingFlag(int value) = 0;

  // The one-message pump, called after every emitted face or point: tens of millions of times in
  // an export. It only counts down; when the count runs out it calls HandleOneMessage and asks
  // PumpInterval how many calls to let pass before the next. A host that must see every call
  // (the default) answers 1; the window answers as many calls as it would let pass anyway before
  // reading its clock, so that a call costs one decrement and nothing is looked at later.
  void PumpOneMessage() {
    if (--pump_countdown_ == 0) [[unlikely]]
      PumpNow();
  }
  // The next PumpOneMessage reaches HandleOneMessage; called as an output starts, so that no
  // count left over from the last output delays the first look of this one.
  void RestartPump() { pump_countdown_ = 1; }

  // Handles at most one pending event; returns at once when nothing is pending.
  virtual void HandleOneMessage() = 0;
  // How many PumpOneMessage calls make one HandleOneMessage call, asked after each (0 counts as
  // 1). Every call, unless the host says otherwise.
  virtual std::uint32_t PumpInterval() const { return 1; }

  // Called every few milliseconds while an output waits for its file to take the bytes already
  // formatted (a slow medium): a window pumps here too, so that it stays responsive and Abort is
  // seen at the output's next test. Nothing by default: only a window has anything to do.
  virtual void PumpWhileWaiting() {}

  // Advances the progress bar by delta (the progress position itself belongs to the host).
  virtual void DeltaProgressPos(int delta) = 0;

  // Called once as an export starts writing: total is the position a complete output reaches,
  // and bytes_written tells how many bytes reached the output so far (safe on any thread, for as
  // long as the export runs). Nothing by default: a window sets its range itself.
  virtual void BeginProgress(long long total, std::function<std::uint64_t()> bytes_written) {
    static_cast<void>(total);
    static_cast<void>(bytes_written);
  }

 private:
  // Out of line, so that what the loops inline is the decrement and the test alone.
  void PumpNow();

  std::uint32_t pump_countdown_ = 1;
};

}  // namespace tolven
