// MeshResult: how a mesh output ended, and why.
#pragma once

#include "host/output_result.h"

namespace tolven::mesh {

enum class MeshStatus {
  kComplete,      // the whole grid was written
  kAborted,       // stopped by the host (Ctrl-C); the output is incomplete
  kWriteFailed,   // the output could not be written
  kSourceFailed,  // the grid could not be read (or projected)
  kRefused,       // the grid cannot be written in this form (message says why)
};

using MeshResult = OutputResult<MeshStatus>;

}  // namespace tolven::mesh
