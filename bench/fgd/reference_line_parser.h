// A plain tuple-list reader (getline and strtod), the yardstick fgd_bench measures against.
#pragma once

#include <string>
#include <vector>

namespace tolven::fgd {

// The heights of every tuple of an FGD DEM XML file, in file order.
std::vector<double> ReferenceReadTuples(const std::string& path);

}  // namespace tolven::fgd
