// UsableProcessors: how many processors this process may run on.
#pragma once

namespace tolven::platform {

// The processors the process may use (its affinity: a container's or `taskset`'s share of the
// machine, not every processor the system has), at least 1. Found once.
unsigned UsableProcessors();

}  // namespace tolven::platform
