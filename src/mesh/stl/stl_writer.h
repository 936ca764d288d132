// Binary STL of a terrain grid: two triangles per face, and with a base depth a watertight solid
// (the surface, walls down from its boundary and a flat base) for 3D printing.
#pragma once

#include <optional>

#include "mesh/terrain_rows.h"

namespace tolven::mesh {

struct StlOptions {
  // --solid BASE: the base lies this many metres below the lowest point; absent: surface only.
  std::optional<double> solid_base;
};

// Surveys the grid (for the triangle count of the header), rewinds it and writes the file.
// A solid needs every point of the grid as a vertex (no holes): otherwise kRefused.
MeshResult WriteStl(OutputSink& sink, TerrainRows& rows, const Placement& placement,
                    const StlOptions& options);

}  // namespace tolven::mesh
