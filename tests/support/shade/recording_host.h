// RecordingHost: an OutputHost for tests that records busy states, pumps and progress, and can
// press Abort in a chosen pump.
#pragma once

#include <functional>
#include <vector>

#include "host/output_host.h"

namespace tolven::testing {

class RecordingHost : public OutputHost {
 public:
  void SetBusyState(bool running) override { busy_states.push_back(running); }
  int ProcessingFlag() const override { return flag; }
  void SetProcessingFlag(int value) override { flag = value; }
  void HandleOneMessage() override {
    ++pumps;
    if (pumps == abort_at_pump) flag = 0;  // the Abort click arrives in this pump
    if (on_pump) on_pump(pumps);
  }
  void DeltaProgressPos(int delta) override {
    progress += delta;
    progress_deltas.push_back(delta);
  }

  std::vector<bool> busy_states;
  int flag = 0;
  long long pumps = 0;
  long long abort_at_pump = -1;  // the n-th pump (from 1) sets the flag to 0
  std::function<void(long long pump)> on_pump;
  long long progress = 0;
  std::vector<int> progress_deltas;
};

}  // namespace tolven::testing
