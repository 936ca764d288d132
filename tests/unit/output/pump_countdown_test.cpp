// The pump an output calls after every face or point: it reaches the host only every as many
// calls as the host asks for, the first call of an output always.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/output_host.h"

namespace tolven::testing {
namespace {

// A host that answers the intervals of a script, one per call that reaches it (the last one
// repeating), and notes the calls that reached it.
class CountingHost : public OutputHost {
 public:
  explicit CountingHost(std::vector<std::uint32_t> intervals) : intervals_(std::move(intervals)) {}
  void SetBusyState(bool) override {}
  int ProcessingFlag() const override { return 1; }
  void SetProcessingFlag(int) override {}
  void HandleOneMessage() override { reached.push_back(calls); }
  std::uint32_t PumpInterval() const override {
    const std::size_t i = reached.size() - 1;
    return intervals_[i < intervals_.size() ? i : intervals_.size() - 1];
  }
  void DeltaProgressPos(int) override {}

  void Call(int times) {
    for (int i = 0; i < times; ++i) {
      ++calls;
      PumpOneMessage();
    }
  }

  int calls = 0;
  std::vector<int> reached;  // the numbers (from 1) of the calls that reached the host

 private:
  std::vector<std::uint32_t> intervals_;
};

TEST(PumpCountdown, ReachesTheHostEveryIntervalCalls) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> intervals;
    std::vector<int> reached;  // in the first 12 calls
  } cases[] = {
      {"every call", {1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"every fourth call", {4}, {1, 5, 9}},
      {"zero counts as every call", {0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"the interval asked after each call that reached it", {3, 1, 2, 5}, {1, 4, 5, 7, 12}},
      {"longer than the run", {1000}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingHost host(c.intervals);
    host.Call(12);
    EXPECT_EQ(host.reached, c.reached);
  }
}

TEST(PumpCountdown, ARestartReachesTheHostOnTheNextCall) {
  CountingHost host({100});
  host.Call(10);
  host.RestartPump();
  host.Call(1);
  EXPECT_EQ(host.reached, (std::vector<int>{1, 11}));
}

}  // namespace
}  // namespace tolven::testing
