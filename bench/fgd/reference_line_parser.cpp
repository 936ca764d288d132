// The straightforward way to read a tuple list, as the yardstick of the FGD reader: getline over
// the file, the tuple lines found between the tupleList tags, strtod for each height.
#include "reference_line_parser.h"

#include <cstdlib>
#include <fstream>

namespace tolven::fgd {

std::vector<double> ReferenceReadTuples(const std::string& path) {
  std::vector<double> heights;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside) {
      if (line.find("<gml:tupleList>") != std::string::npos) inside = true;
      continue;
    }
    if (line.find("</gml:tupleList>") != std::string::npos) break;
    const std::size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    heights.push_back(std::strtod(line.c_str() + comma + 1, nullptr));
  }
  return heights;
}

}  // namespace tolven::fgd
