// The pieces the simplifiers are made of: the one-dimensional simplification of a tile's side
// and the greedy triangulation of one tile whose border points are given.
#pragma once

#include <cstdint>
#include <vector>

#include "tin/tin.h"

namespace tolven::tin::detail {

// Errors at or below this (metres) count as none: the interpolation's rounding is far smaller,
// and the heights' own resolution is far larger.
inline constexpr double kExact = 1e-6;

// The points kept on one side of a tile: positions along it, ascending, both ends included.
struct Side {
  std::vector<int> kept;
  double max_error = 0.0;  // of the points along the side left out
};

// Simplifies the straight line of grid points of `grid` from (row0, column0) to (row1, column1)
// (one of the two the same). Every point that is a corner both of a cell of the surface and of
// a cell that is not is kept, with both ends; between them, where the cells beside the line are
// of the surface, the fewest points Douglas-Peucker keeps so that no point left out is farther
// than max_error from the line between its kept neighbours. Cells outside `grid` do not count,
// so `grid` must reach one row or column past the line where the real grid does.
Side SimplifySide(const HeightView& grid, int row0, int column0, int row1, int column1,
                  double max_error);

// One tile to triangulate: its points and the points kept on each of its sides (positions along
// the side: top and bottom by column, left and right by row).
struct TileInput {
  HeightView grid;
  const std::vector<int>* top = nullptr;
  const std::vector<int>* bottom = nullptr;
  const std::vector<int>* left = nullptr;
  const std::vector<int>* right = nullptr;
  // Whether the points on the tile's border are inserted like inner ones (a tile alone, with
  // only the outline's points given on its sides) or are left to the sides' simplification.
  bool border_candidates = false;
};

// A triangulation's records. A triangle's three half-edges lie side by side, and what the scan
// and the heap keep of it in one record: a flip reads two cache lines.
struct HalfEdge {
  std::int32_t v = -1;     // the vertex it starts at
  std::int32_t opp = -1;   // the opposite half-edge, -1 on the tile's border
  std::uint8_t fixed = 0;  // an edge of the outline, never flipped
};
struct TriangleInfo {
  double err = 0.0;        // the error of its worst inner point
  std::int32_t cand = -1;  // that point (y * w + x) while beyond the bound, or -1
  std::int32_t hpos = -1;  // its place in the heap, or -1
  std::uint32_t stamp = 0;
  std::uint8_t out = 0;  // outside the surface
};
struct HeapEntry {
  double key;
  std::int32_t t;
};

// The room a triangulation works in, kept from one tile to the next on a thread so that tiles
// after the first allocate nothing: it grows to what the largest tile needed.
struct Workspace {
  std::vector<std::int32_t> vx, vy;
  std::vector<HalfEdge> he;
  std::vector<TriangleInfo> info;
  std::vector<HeapEntry> heap;
  std::vector<std::int32_t> touched, legal;
};

// Triangulates the tile within the options' bound and budgets, in workspace (or room of its own
// when null). The mesh's vertices are in tile
// coordinates; without border_candidates its max_error covers the tile's inner points only (the
// sides' errors are the Side's).
Result SimplifyTile(const TileInput& tile, const Options& options, Workspace* workspace = nullptr);

}  // namespace tolven::tin::detail
