/*
 * Handles one message, then reloads the countdown, never with 0.
 */
#include "host/output_host.h"

namespace tolven {

void OutputHost::PumpNow() {
  HandleOneMessage();
  const std::uint32_t interval = PumpInterval();
  pump_countdown_ = interval > 0 ? interval : 1;
}

}  // namespace tolven
