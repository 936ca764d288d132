#include "dxf/surface_writers.h"

#include <array>

#include "tiles/row_line.h"

namespace tolven {
namespace {

// Every tile data line advances the progress bar by one.
long long WholeTiles(int rows, int columns, Density) {
  return static_cast<long long>(kDataLinesPerTile) * rows * columns;
}

// The 3DFACE writer's last line pair ends on the last sampled line of the southern tile row, so
// the lines after it (one step of every southern tile) are never consumed.
long long WholeTilesButTheLastStep(int rows, int columns, Density density) {
  return WholeTiles(rows, columns, density) -
         static_cast<long long>(columns) * DensityStep(density);
}

// 3DFACE, ベジェ曲面
constexpr std::array<SurfaceKind, 2> kSurfaceKinds = {{
    {SurfaceType::kFaces, "3DFACE", "faces", WriteFaceMesh, "dxf", WholeTilesButTheLastStep},
    {SurfaceType::kBezierMesh, "\x83\x78\x83\x57\x83\x46\x8b\xc8\x96\xca", "bezier",
     WriteBezierMesh, "dxf", WholeTiles},
}};
static_assert(kSurfaceKinds[0].type == SurfaceType::kFaces &&
              kSurfaceKinds[1].type == SurfaceType::kBezierMesh);

}  // namespace

std::span<const SurfaceKind> SurfaceKinds() { return kSurfaceKinds; }

const SurfaceKind& SurfaceKindOf(SurfaceType type) {
  return kSurfaceKinds[static_cast<std::size_t>(type)];
}

ExportResult WriteSurface(OutputSink& out, TileSet& tiles, const ConversionOptions& options,
                          OutputHost& host) {
  return SurfaceKindOf(options.surface_type).write(out, tiles, options, host);
}

}  // namespace tolven
