// WriteCog: an elevation grid source as a Cloud Optimized GeoTIFF of its points as they are, one
// Float32 band of metres, each point the centre of its cell (pixel is area) on the geographic CRS
// of the source's datum, without a height as GDAL_NODATA -9999.
//
// The grid streams: its rows are read once, a strip of one tile's height at a time for each
// level (the full grid and its overviews, each the average of the heights among 2 x 2 cells of
// the level above), and each strip's tiles are compressed on the workers (DEFLATE or ZSTD after
// the floating-point predictor) while the next strip is read. The compressed tiles wait in a
// temporary file that the system removes however the program ends; once every row is read the
// header and IFDs are laid out for their sizes (BigTIFF when classic TIFF's 32-bit offsets do not
// reach) and the sink gets the header, then the tiles in the Cloud Optimized order.
#pragma once

#include "output/output_sink.h"
#include "raster/raster_grid.h"
#include "raster/tiff_layout.h"

namespace tolven::raster {

struct CogOptions {
  int tile_size = 512;  // 256 or 512
  TiffCompression compression = TiffCompression::kDeflate;
  int level = 0;  // 0: DEFLATE's 6, ZSTD's 9
  SeaCells sea = SeaCells::kValue;
  unsigned workers = 1;
  bool force_big = false;  // BigTIFF even where classic TIFF would do
};

RasterResult WriteCog(OutputSink& sink, grid::ElevationGridSource& source,
                      const CogOptions& options, const RasterHooks& hooks = {});

}  // namespace tolven::raster
