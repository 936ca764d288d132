// WritePngHeightmap: an elevation grid source as a 16-bit greyscale PNG for game engines and
// terrain tools: each point one pixel, its height scaled from the grid's range (or one given) to
// 0-65535, points without a height 0. The range and the metres a step are in a tEXt chunk
// ("Heights"); WorldFileText gives the .pgw that places the pixels.
//
// Without a given range a first pass finds it (the source's own HeightRange where sea points
// count), then the rows are read once more. Bands of rows are filtered and compressed on the
// workers, each band a run of DEFLATE blocks of its own, joined into one zlib stream in order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "output/output_sink.h"
#include "raster/raster_grid.h"

namespace tolven::raster {

struct HeightRange {
  double low = 0;
  double high = 0;
  // Metres between neighbouring values (0 when low == high).
  double step() const { return (high - low) / 65535.0; }
};

struct PngOptions {
  std::optional<HeightRange> range;  // the heights 0 and 65535 stand for; none: the grid's
  SeaCells sea = SeaCells::kValue;
  unsigned workers = 1;
  int level = 6;  // zlib's
};

// The most pixels a PNG of this writer holds (2^31, as most readers allocate them).
inline constexpr std::uint64_t kMaxPngPixels = std::uint64_t{1} << 31;

// Why a grid cannot be a PNG heightmap (too many pixels), before anything is written; empty when
// it can.
std::string PngSizeRefusal(const grid::GridGeometry& geometry);

// The value a height becomes in range: rounded to the nearest step, clamped to 0-65535 (heights
// outside a given range take its ends).
std::uint16_t PngValue(double height, const HeightRange& range);

// *range_used (when given) gets the range the values are scaled over.
RasterResult WritePngHeightmap(OutputSink& sink, grid::ElevationGridSource& source,
                               const PngOptions& options, const RasterHooks& hooks = {},
                               HeightRange* range_used = nullptr);

// The world file (.pgw) of a grid's pixels: the cells' size and the centre of the north-western
// one, in degrees on the grid's datum.
std::string WorldFileText(const grid::GridGeometry& geometry);

}  // namespace tolven::raster
