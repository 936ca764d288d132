#include "fgd/mesh_code.h"

namespace tolven::fgd {

std::optional<MeshBounds> MeshCodeBounds(std::string_view code) {
  if (code.size() != 6 && code.size() != 8) return std::nullopt;
  int d[8] = {};
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (code[i] < '0' || code[i] > '9') return std::nullopt;
    d[i] = code[i] - '0';
  }
  if (d[4] > 7 || d[5] > 7) return std::nullopt;
  // Primary mesh: 40' of latitude (24000 units) by 1 degree; secondary: 5' by 7.5' (an 8 x 8
  // split); tertiary: 30" by 45" (a 10 x 10 split).
  MeshBounds bounds;
  bounds.south = (d[0] * 10 + d[1]) * 24000 + d[4] * 3000;
  bounds.west = (d[2] * 10 + d[3] + 100) * kUnitsPerDegree + d[5] * 4500;
  std::int64_t height = 3000;
  std::int64_t width = 4500;
  if (code.size() == 8) {
    bounds.south += d[6] * 300;
    bounds.west += d[7] * 450;
    height = 300;
    width = 450;
  }
  bounds.north = bounds.south + height;
  bounds.east = bounds.west + width;
  return bounds;
}

}  // namespace tolven::fgd
