// The mesh outputs' number text now lives in output/number_text.h; this name stays for the
// command line's use until its call site moves.
#pragma once

#include "output/number_text.h"

namespace tolven::mesh {
using tolven::DecimalDigits;
using tolven::kMillimetresExactBelow;
using tolven::PutMillimetres;
using tolven::PutUnsigned;
}  // namespace tolven::mesh
