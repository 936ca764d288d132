// How a long output ended: the one shape of every writer's result and the Shade link's. Each
// kind of output has its own statuses (Status::kComplete among them); the rest is shared.
#pragma once

#include "host/user_message.h"

namespace tolven {

template <typename Status>
struct OutputResult {
  Status status = Status::kComplete;
  UserMessage message;     // what failed; empty when nothing did
  long long written = 0;   // what the output emitted: faces, vertices or points (0: not counted)
  long long expected = 0;  // what the whole output would have emitted (0: not counted)
};

}  // namespace tolven
