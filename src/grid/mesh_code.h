// MeshCode: a secondary mesh code of the standard regional mesh (JIS X 0410) and where its
// 50 m elevation tile lies on the Tokyo datum.
//
// Digits 0-1 are 1.5 times the primary mesh's southern latitude, digits 2-3 its western longitude
// minus 100 degrees; digit 4 (0-7) counts 5' rows northward and digit 5 (0-7) 7.5' columns
// eastward inside it. A tile's 200 x 200 points split it into cells of 1.5" of latitude by 2.25"
// of longitude; every point stands for the cell it lies at the centre of, as GDAL's JDEM driver
// reads the same files (pixel is area: the tile's corners are the outer corners of its cells).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolven::grid {

inline constexpr double kTileLatitudeDegrees = 5.0 / 60.0;
inline constexpr double kTileLongitudeDegrees = 7.5 / 60.0;
inline constexpr double kCellLatitudeDegrees = 1.5 / 3600.0;
inline constexpr double kCellLongitudeDegrees = 2.25 / 3600.0;

// A secondary mesh as whole-tile indices: latitude index 8 * digits 0-1 + digit 4 (northward),
// longitude index 8 * digits 2-3 + digit 5 (eastward).
struct MeshCell {
  int latitude = 0;
  int longitude = 0;
  auto operator<=>(const MeshCell&) const = default;

  double south_degrees() const { return latitude * kTileLatitudeDegrees; }
  double west_degrees() const { return 100.0 + longitude * kTileLongitudeDegrees; }
};

// The cell of a six-digit mesh code at the start of text (a tile file name); none when text does
// not begin with six digits whose last two are 0 to 7.
std::optional<MeshCell> MeshCellOf(std::string_view text);

// The six-digit code of a cell.
std::string MeshCodeOf(const MeshCell& cell);

}  // namespace tolven::grid
