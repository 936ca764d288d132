#include "app/event_pump.h"

namespace tolven {
namespace {

// Clock reads are aimed at between these two gaps: often enough to look on time, rarely enough to
// cost nothing beside the caller's own work.
constexpr auto kShortestGap = std::chrono::microseconds(20);
constexpr auto kLongestGap = std::chrono::microseconds(200);

}  // namespace

void EventPump::Look() {
  calls_ = 0;
  const Clock::time_point now = Clock::now();
  const auto gap = now - last_clock_read_;
  last_clock_read_ = now;
  if (gap < kShortestGap) {
    if (stride_ < tuning_.max_stride) stride_ *= 2;
  } else if (gap > kLongestGap && stride_ > 1) {
    // As many calls as fitted into the longest gap at the rate just seen.
    const auto scaled = static_cast<std::uint64_t>(stride_) * kLongestGap.count() /
                        static_cast<std::uint64_t>(
                            std::chrono::duration_cast<std::chrono::microseconds>(gap).count());
    stride_ = scaled < 1 ? 1 : static_cast<std::uint32_t>(scaled);
  }
  if (stride_ > tuning_.max_stride) stride_ = tuning_.max_stride < 1 ? 1 : tuning_.max_stride;
  if (now < next_look_) return;

  ++looks_;
  next_look_ = now + tuning_.look_interval;
  if (toolkit_.Pending()) {
    toolkit_.DispatchOne();
    ++dispatches_;
    // Events come in bursts (a click is a press and a release, then a repaint): look again at the
    // next clock read rather than a whole interval later.
    next_look_ = now;
  } else if (toolkit_.HasQueued()) {
    toolkit_.ProcessQueued();
    ++dispatches_;
    next_look_ = now;
  }
  toolkit_time_ += Clock::now() - now;
}

}  // namespace tolven
