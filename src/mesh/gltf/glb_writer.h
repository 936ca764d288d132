// Binary glTF 2.0 (.glb) of a terrain grid: one mesh of indexed triangles with per-vertex
// normals, and the placement (CRS, origin, transformation) in the node's and the asset's extras.
//
// glTF is Y-up: x is east, y up, z south (minus north), metres from the origin. The header needs
// every length before the first byte of data, so the writer surveys the grid first (vertex and
// face counts, bounds), then writes the vertices in a second pass and the indices in a third.
#pragma once

#include <cstdint>

#include "mesh/terrain_rows.h"

namespace tolven::mesh {

MeshResult WriteGlb(OutputSink& sink, TerrainRows& rows, const Placement& placement);

// For tests: where the indices of a grid without holes go first, up to this many bytes of them
// (by default a 5 x 5 grid's); 0 puts them after the vertices whatever the grid's size.
void SetGlbIndicesFirstUpTo(std::uint64_t bytes);

}  // namespace tolven::mesh
