#include "win32gui/message_pump.h"

#include <windows.h>

namespace tolven::win32gui {
namespace {

// Clock reads are aimed at between these two gaps: often enough to look on time, rarely enough to
// cost nothing beside the caller's own work.
constexpr auto kShortestGap = std::chrono::microseconds(20);
constexpr auto kLongestGap = std::chrono::microseconds(200);

}  // namespace

bool PumpOneWindowMessage() {
  MSG message;
  if (!::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) return false;
  if (::GetMessageA(&message, nullptr, 0, 0) <= 0) return true;  // WM_QUIT: taken, not dispatched
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
  return true;
}

void MessagePump::Look() {
  calls_ = 0;
  const Clock::time_point now = Clock::now();
  const auto gap = now - last_clock_read_;
  last_clock_read_ = now;
  if (gap < kShortestGap) {
    if (stride_ < tuning_.max_stride) stride_ *= 2;
  } else if (gap > kLongestGap && stride_ > 1) {
    stride_ /= 2;
  }
  if (stride_ > tuning_.max_stride) stride_ = tuning_.max_stride < 1 ? 1 : tuning_.max_stride;
  if (now < next_look_) return;

  ++looks_;
  next_look_ = now + tuning_.look_interval;
  if (PumpOneWindowMessage()) {
    ++dispatches_;
    // Messages come in bursts (a click is a press, a release and a repaint): look again at the
    // next clock read rather than a whole interval later.
    next_look_ = now;
  }
}

}  // namespace tolven::win32gui
