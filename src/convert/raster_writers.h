// The raster writers as the format table calls them: the grid source and the export's options.
#pragma once

#include "convert/formats.h"

namespace tolven::convert {

raster::RasterResult WriteCogRaster(OutputSink& sink, grid::ElevationGridSource& source,
                                    const WriteOptions& options, const raster::RasterHooks& hooks,
                                    std::string* summary);
raster::RasterResult WritePngRaster(OutputSink& sink, grid::ElevationGridSource& source,
                                    const WriteOptions& options, const raster::RasterHooks& hooks,
                                    std::string* summary);

}  // namespace tolven::convert
