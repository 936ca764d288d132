// UsableProcessors: how many processors this process may run on; HasAvx2: whether they take
// AVX2 instructions.
#pragma once

namespace tolven::platform {

// The processors the process may use (its affinity: a container's or `taskset`'s share of the
// machine, not every processor the system has), at least 1. Found once.
unsigned UsableProcessors();

// Whether the processor and the system take AVX2 instructions (RunVectorLoop's AVX2 builds).
// Read from what the C library found out at start: asking the processor itself (`cpuid`, as
// GCC's target_clones do at every start) traps to the host on a virtual machine, at every
// start. False where the C library does not tell (there the plain loops run).
bool HasAvx2();

}  // namespace tolven::platform
