/*
 * Fits the two raster writers to the format table's RasterWriter type by copying the fields each
 * needs from WriteOptions into the writer's own options. Both return the writer's result as it is.
 */
#include "convert/raster_writers.h"

#include <cstdio>

#include "raster/cog_writer.h"
#include "raster/png_heightmap.h"

namespace tolven::convert {

// Leaves the summary unnamed and untouched, so a caller's string keeps what it held.
raster::RasterResult WriteCogRaster(OutputSink& sink, grid::ElevationGridSource& source,
                                    const WriteOptions& options, const raster::RasterHooks& hooks,
                                    std::string*) {
  raster::CogOptions cog;
  cog.tile_size = options.tile_size;
  cog.compression = options.compression;
  cog.sea = options.sea;
  cog.workers = options.workers;
  return raster::WriteCog(sink, source, cog, hooks);
}

raster::RasterResult WritePngRaster(OutputSink& sink, grid::ElevationGridSource& source,
                                    const WriteOptions& options, const raster::RasterHooks& hooks,
                                    std::string* summary) {
  raster::PngOptions png;
  // Without a given range, png.range keeps its default; the range reported below comes back
  // through the last argument.
  if (options.height_range_given)
    png.range = raster::HeightRange{options.height_low, options.height_high};
  png.sea = options.sea;
  png.workers = options.workers;
  raster::HeightRange range;
  const raster::RasterResult result = raster::WritePngHeightmap(sink, source, png, hooks, &range);
  // The range is described only after a complete write, and only for a caller that passed a
  // string.
  if (result.status == raster::RasterStatus::kComplete && summary != nullptr) {
    char line[256];
    // Six significant digits: 1234.5678 prints as 1234.57. Each number stays short, so the line
    // fits the buffer.
    std::snprintf(line, sizeof line, "heights %.6g m (0) to %.6g m (65535), %.6g m a step%s",
                  range.low, range.high, range.step(),
                  options.height_range_given ? " (--height-range)" : "");
    *summary = line;
  }
  return result;
}

}  // namespace tolven::convert
