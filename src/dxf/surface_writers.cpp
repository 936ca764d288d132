#include "dxf/surface_writers.h"

namespace tolven {

ExportResult WriteSurface(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                          OutputHost& host) {
  if (options.surface_type == 0) return WriteFaceMesh(out, tiles, options, host);
  return WriteBezierMesh(out, tiles, options, host);
}

}  // namespace tolven
