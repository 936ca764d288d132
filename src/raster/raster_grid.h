// What every raster output takes from an elevation grid source: where its cells lie (pixel is
// area: each point stands for the cell it lies at the centre of), the geographic CRS of its datum,
// and its rows as 32-bit heights with a value for "no height".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "grid/elevation_grid.h"

namespace tolven::raster {

// The value a GeoTIFF gives points without a height (GDAL_NODATA).
inline constexpr float kNoDataValue = -9999.0f;

// The north-western corner of the grid's north-western cell and the cells' size, in degrees: a
// GDAL geotransform of (west, lon_step, 0, north, 0, -lat_step).
struct CellFrame {
  double west = 0;
  double north = 0;
  double lon_step = 0;
  double lat_step = 0;
};
CellFrame CellFrameOf(const grid::GridGeometry& geometry);

// How sea points are written: with their height (the source's sea value) or as no height.
enum class SeaCells { kValue, kNoData };

// How a raster writer ends.
enum class RasterStatus { kComplete, kRefused, kFailed, kAborted };
struct RasterResult {
  RasterStatus status = RasterStatus::kComplete;
  UserMessage message;  // why, unless complete or aborted
};

// What a writer asks of its caller as it runs: whether to stop (between rows), and how many rows
// of the grid it has read since it last said (for a progress bar). Either may be empty.
struct RasterHooks {
  std::function<bool()> stop_requested;
  std::function<void(int rows)> rows_read;
};

// Reads rows of a source as 32-bit heights: sea as its height or as no_data, no-data points as
// no_data.
class HeightRows {
 public:
  HeightRows(grid::ElevationGridSource& source, SeaCells sea);
  // The next row into out (geometry().columns values); false when it cannot be read (the source's
  // Failure() says why) or every row was read.
  bool Next(std::span<float> out, float no_data);
  // Whether a point is written with a height.
  bool HasHeight(grid::PointKind kind) const {
    return kind == grid::PointKind::kLand ||
           (kind == grid::PointKind::kSea && sea_ == SeaCells::kValue);
  }

 private:
  grid::ElevationGridSource& source_;
  SeaCells sea_;
  std::vector<double> heights_;
  std::vector<grid::PointKind> kinds_;
};

}  // namespace tolven::raster
