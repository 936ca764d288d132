// An OutputHost for tests: records busy-state calls, progress deltas and pumps, and can press
// Abort inside the N-th pump.
#pragma once

#include <string>
#include <vector>

#include "host/output_host.h"
#include "tiles/tile_set.h"

namespace tolven::testing {

class RecordingHost : public OutputHost {
 public:
  explicit RecordingHost(const TileSet* tiles = nullptr, long long abort_at_pump = 0)
      : tiles_(tiles), abort_at_pump_(abort_at_pump) {}

  void SetBusyState(bool running) override {
    std::string event = running ? "busy" : "idle";
    if (tiles_ != nullptr) event += tiles_->streams_open() ? "(open)" : "(closed)";
    events.push_back(event);
  }
  int ProcessingFlag() const override { return flag; }
  void SetProcessingFlag(int value) override {
    flag = value;
    events.push_back("flag=" + std::to_string(value));
  }
  void HandleOneMessage() override {
    ++pumps;
    if (pumps == abort_at_pump_) flag = 0;  // the Abort click is handled in this pump
  }
  void DeltaProgressPos(int delta) override {
    deltas.push_back(delta);
    position += delta;
  }

  std::vector<std::string> events;
  std::vector<int> deltas;
  long long position = 0;
  long long pumps = 0;
  int flag = -1;  // not set until an output sets it

 private:
  const TileSet* tiles_;
  long long abort_at_pump_;
};

}  // namespace tolven::testing
