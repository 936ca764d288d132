/*
 * Turns mesh codes into whole-tile indices and back, so that neighbouring tiles differ by one even
 * across primary meshes.
 */
#include "grid/mesh_code.h"

#include <cstdio>

namespace tolven::grid {

std::optional<MeshCell> MeshCellOf(std::string_view text) {
  if (text.size() < 6) return std::nullopt;
  int digit[6];
  for (int i = 0; i < 6; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digit[i] = text[i] - '0';
  }
  if (digit[4] > 7 || digit[5] > 7) return std::nullopt;
  // "533946" gives latitude 8 * 53 + 4 = 428 and longitude 8 * 39 + 6 = 318.
  return MeshCell{8 * (10 * digit[0] + digit[1]) + digit[4],
                  8 * (10 * digit[2] + digit[3]) + digit[5]};
}

std::string MeshCodeOf(const MeshCell& cell) {
  char code[32];
  // Undoes MeshCellOf for indices 0 to 799: 428 splits into 53 and 4.
  std::snprintf(code, sizeof code, "%02d%02d%d%d", cell.latitude / 8, cell.longitude / 8,
                cell.latitude % 8, cell.longitude % 8);
  return code;
}

}  // namespace tolven::grid
