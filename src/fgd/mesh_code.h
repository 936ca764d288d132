// MeshCode: the standard area mesh (JIS X 0410) a DEM file covers, as exact bounds in tenths of
// an arc second, so mosaics line meshes up by integers rather than by rounded degrees.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolven::fgd {

// Positions are counted in tenths of an arc second: every mesh edge and every DEM point centre of
// the 5 m (0.2") and 10 m (0.4") grids falls on a whole number of them.
inline constexpr std::int64_t kUnitsPerDegree = 36000;

struct MeshBounds {
  std::int64_t south = 0;  // latitude of the southern edge, in units
  std::int64_t west = 0;   // longitude of the western edge, in units
  std::int64_t north = 0;
  std::int64_t east = 0;
};

// Bounds of a secondary (6 digits) or tertiary (8 digits) mesh code; nullopt when the code is not
// one (wrong length, not digits, secondary digits above 7).
std::optional<MeshBounds> MeshCodeBounds(std::string_view code);

}  // namespace tolven::fgd
