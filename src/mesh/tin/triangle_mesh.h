// TriangleMesh: a terrain surface as triangles with shared vertices, placed like the grid it was
// built from, for the writers of simplified surfaces. Built from the grid rows either simplified
// within a vertical bound (tin::TiledSimplifier across processors, or tin::Simplify over the whole
// grid where a budget of triangles or points applies) or as the full grid's triangulation (two
// triangles a cell).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mesh/terrain_rows.h"
#include "mesh/tin/surface_spool.h"

namespace tolven::mesh {

struct TriangleMesh {
  // Metres east and north of the placement's origin, and heights, one entry a vertex.
  std::vector<double> x, y, z;
  // Vertex indices, counter-clockwise seen from above (x east, y north, z up).
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // A surface simplified in tiles is set aside in temporary files instead (x, y, z and triangles
  // empty): the writers read either through ReadVertices and ReadTriangles.
  std::unique_ptr<SurfaceSpool> spool;
  // A surface set aside and closed into a solid (CloseSolid): the base's height. Its vertices are
  // then read with their copies on the base after them, its triangles with the walls and the base
  // after them, as CloseSolid adds them to a surface held in memory.
  std::optional<double> spool_base;
  double min[3] = {0, 0, 0};  // bounds of the vertices
  double max[3] = {0, 0, 0};

  // How it was made: the bound asked for (absent: the full grid's triangulation), the largest
  // vertical error of a grid point reached, and whether the bound let nothing be left out.
  std::optional<double> bound;
  double max_error = 0.0;
  bool nothing_removed = true;
  std::uint64_t grid_points = 0;  // the grid points of the surface (corners of its cells)

  void ComputeBounds();

  std::uint64_t vertex_count() const;
  std::uint64_t triangle_count() const;
  // The vertices in index order (with their normals' sums when normals is true, else zeros), and
  // the triangles in order, in chunks. False when the files set aside could not be read
  // (read_failure()).
  bool ReadVertices(bool normals,
                    const std::function<void(std::span<const PlacedVertex>)>& take) const;
  bool ReadTriangles(const std::function<void(std::span<const PlacedTriangle>)>& take) const;
  std::string read_failure() const;
};

struct TinSettings {
  std::optional<double> max_error;  // absent: the full grid's triangulation
  std::size_t max_triangles = 0;    // 0: no budget
  std::size_t max_points = 0;
  int threads = 0;  // 0: the processors there are
  // Grids of at most this many points are simplified whole (the fewest triangles); larger ones in
  // tiles whose size follows from the grid alone, so that a file is the same on every machine.
  std::uint64_t whole_up_to = std::uint64_t{1} << 20;
  // Whether a surface simplified in tiles is set aside in temporary files in spool_folder (empty:
  // the temp dir) as the tiles come, or held in memory (what CloseSolid needs).
  bool spool = true;
  std::filesystem::path spool_folder;
  // Whether the files set aside say which edges have no triangle across (for CloseSolid).
  bool boundary_edges = false;
};

// One line for a file's header or comment: the bound and the largest error reached, or that the
// surface is the full grid's triangulation (ASCII).
std::string TinText(const TriangleMesh& mesh);

// Reads the rows once and builds the surface; kComplete, kAborted (the host stopped it, seen
// within a few hundredths of a second also while tiles are simplified), kSourceFailed or
// kRefused (a budget smaller than the outline needs, naming the smallest; no cell with heights).
MeshResult BuildTriangleMesh(TerrainRows& rows, OutputHost& host, const TinSettings& settings,
                             TriangleMesh* mesh);

// For --solid: the surface (held in memory, or set aside with TinSettings::boundary_edges) closed
// into a watertight solid: walls down from every boundary edge to a base depth below the lowest
// point, and the base (the surface's triangles turned over, flat).
void CloseSolid(TriangleMesh& mesh, double depth_below_lowest);

}  // namespace tolven::mesh
