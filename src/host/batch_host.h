// BatchHost: the host of an output run without a window: nothing to pump, nobody presses Abort.
#pragma once

#include <cstdint>

#include "host/output_host.h"

namespace tolven {

class BatchHost : public OutputHost {
 public:
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  // Nothing to pump: the count is never reached.
  void HandleOneMessage() override {}
  std::uint32_t PumpInterval() const override { return std::uint32_t{1} << 30; }
  void DeltaProgressPos(int) override {}

 private:
  int flag_ = 0;
};

}  // namespace tolven
