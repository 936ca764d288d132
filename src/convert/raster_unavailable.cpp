// The raster formats of a build without libdeflate, libzstd or zlib (the Windows cross build, or
// one without the true-scale formats): their rows stay in the table, and a request for one is
// refused saying why.
#include "convert/raster_writers.h"
#include "raster/png_heightmap.h"

namespace tolven::convert {

raster::RasterResult WriteCogRaster(OutputSink&, grid::ElevationGridSource&, const WriteOptions&,
                                    const raster::RasterHooks&, std::string*) {
  return {raster::RasterStatus::kRefused, {"this build has no raster outputs", {}, {}}};
}
raster::RasterResult WritePngRaster(OutputSink&, grid::ElevationGridSource&, const WriteOptions&,
                                    const raster::RasterHooks&, std::string*) {
  return {raster::RasterStatus::kRefused, {"this build has no raster outputs", {}, {}}};
}

}  // namespace tolven::convert

namespace tolven::raster {

// The heightmap is refused before its size is looked at; no world file is written.
std::string PngSizeRefusal(const grid::GridGeometry&) { return "this build has no raster outputs"; }
std::string WorldFileText(const grid::GridGeometry&) { return {}; }

}  // namespace tolven::raster
