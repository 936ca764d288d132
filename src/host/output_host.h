// The host of a long output: busy state, the abort flag, the one-message pump and the progress bar.
//
// The writers and the Shade link reach the window (or the command line, or a test) only through
// this interface, so every front end drives the same code.
#pragma once

namespace tolven {

class OutputHost {
 public:
  virtual ~OutputHost() = default;

  // true: only Abort is enabled; false: the command buttons are enabled again, Abort disabled.
  virtual void SetBusyState(bool running) = 0;

  // 1 while the output may go on, 0 once Abort was pressed. Only outputs set it to 1.
  virtual int ProcessingFlag() const = 0;
  virtual void SetProcessingFlag(int value) = 0;

  // Handles at most one pending event; returns at once when nothing is pending. Called after
  // every emitted face or point, so it must be cheap.
  virtual void PumpOneMessage() = 0;

  // Advances the progress bar by delta (the progress position itself belongs to the host).
  virtual void DeltaProgressPos(int delta) = 0;
};

}  // namespace tolven
