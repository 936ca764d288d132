// DXF of a terrain grid for today's CAD programs: an R12 file (AC1009) whose header names its
// code page (ANSI_932, so cp932 layer names decode), its units (metres) and its extents, with a
// layer table, and meshes that every reader takes:
// - faces: one 3DFACE per face;
// - polyface: POLYLINE polyface meshes of at most 32,767 vertices each (bands of rows, split
//   again into columns when a row is wider than half of that), neighbours sharing their seam;
// - bezier: POLYLINE polygon meshes of Bezier surface type of at most 256 x 256 vertices each
//   (the limit of AutoCAD and its clones), neighbours sharing their seam rows and columns.
#pragma once

#include <string>

#include "mesh/terrain_rows.h"

namespace tolven::mesh {

enum class DxfMesh { kFaces, kPolyface, kBezier };

struct MeshDxfOptions {
  DxfMesh mesh = DxfMesh::kFaces;
  std::string layer;  // cp932; written as a table entry's name (dxf::LayerName)
};

inline constexpr int kPolyfaceMaxVertices = 32767;
inline constexpr int kPolygonMeshMaxSide = 256;

// Surveys the grid (for $EXTMIN and $EXTMAX), rewinds it and writes the file.
MeshResult WriteMeshDxf(OutputSink& sink, TerrainRows& rows, const Placement& placement,
                        const MeshDxfOptions& options);

}  // namespace tolven::mesh
