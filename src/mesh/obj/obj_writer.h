// Wavefront OBJ of a terrain grid: one vertex per used point (shared by its faces), two
// triangles per face, the placement and the origin in comments at the top.
#pragma once

#include "mesh/terrain_rows.h"

namespace tolven::mesh {

// Writes the file in one pass: each row's vertices, then the faces between it and the row north
// of it. x is east, y north, z up, metres from the origin.
MeshResult WriteObj(OutputSink& sink, TerrainRows& rows, const Placement& placement);

}  // namespace tolven::mesh
