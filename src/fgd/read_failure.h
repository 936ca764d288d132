// How a read of FGD DEM input ended when it did not succeed, and how a front end asks a read to
// stop: the command line tells refused input (exit 2) from a failure to read (exit 1) and from a
// stop it asked for (Ctrl-C), which ends like an interrupted output.
#pragma once

#include <functional>

namespace tolven::fgd {

enum class FailureKind {
  kRefused,      // the input is no FGD DEM, or a broken one (the message says what is wrong)
  kFailed,       // the input could not be read (the system's reason), or memory ran out
  kInterrupted,  // the front end asked to stop
};

// Asked between pieces of input (every few hundred kilobytes at most, whatever the input holds):
// true stops the read as interrupted. Cheap: a load of a signal flag (the mosaic's decoding
// threads add their own flag, so that a mosaic that is done with them can end their reads).
using StopRequested = std::function<bool()>;

}  // namespace tolven::fgd
