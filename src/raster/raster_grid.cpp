/*
 * Turns a grid's geometry into the frame of its cells, and its rows of doubles and point kinds
 * into 32-bit floats.
 */
#include "raster/raster_grid.h"

namespace tolven::raster {

// The frame's corner lies half a step outside the first point: west_lon 10 with lon_step 1 gives
// west 9.5.
CellFrame CellFrameOf(const grid::GridGeometry& geometry) {
  return {geometry.west_lon - 0.5 * geometry.lon_step, geometry.north_lat + 0.5 * geometry.lat_step,
          geometry.lon_step, geometry.lat_step};
}

HeightRows::HeightRows(grid::ElevationGridSource& source, SeaCells sea)
    : source_(source),
      sea_(sea),
      heights_(static_cast<std::size_t>(source.geometry().columns)),
      kinds_(static_cast<std::size_t>(source.geometry().columns)) {}

bool HeightRows::Next(std::span<float> out, float no_data) {
  if (!source_.ReadRow(heights_, kinds_)) return false;
  for (std::size_t c = 0; c < out.size(); ++c) {
    out[c] = HasHeight(kinds_[c]) ? static_cast<float>(heights_[c]) : no_data;
  }
  return true;
}

}  // namespace tolven::raster
