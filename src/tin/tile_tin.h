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

// Triangulates the tile within the options' bound and budgets. The mesh's vertices are in tile
// coordinates; without border_candidates its max_error covers the tile's inner points only (the
// sides' errors are the Side's).
Result SimplifyTile(const TileInput& tile, const Options& options);

}  // namespace tolven::tin::detail
