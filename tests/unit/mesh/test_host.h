// The mesh tests' host: counts the progress and can press Abort inside its n-th pump.
#pragma once

#include "host/output_host.h"

namespace tolven::mesh {

class TestHost : public OutputHost {
 public:
  explicit TestHost(long long abort_at_pump = 0) : abort_at_(abort_at_pump) {}
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return flag_; }
  void SetProcessingFlag(int value) override { flag_ = value; }
  void HandleOneMessage() override {
    if (++pumps_ == abort_at_) flag_ = 0;
  }
  void DeltaProgressPos(int delta) override { progress_ += delta; }
  long long progress() const { return progress_; }

 private:
  long long progress_ = 0;
  long long abort_at_;
  long long pumps_ = 0;
  int flag_ = 0;
};

}  // namespace tolven::mesh
