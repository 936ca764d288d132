// Rebuilds a simplified surface from its triangles and checks it against the full grid: every
// grid point of the surface lies within the bound of it, measured vertically at that point; the
// triangles cover the cells with data exactly (no cell without data, no gap, no overlap); every
// edge inside the surface is shared by two triangles with one orientation (so no crack and no
// T-junction), and the surface's own border runs only along the outline of the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tin/tin.h"

namespace tolven::tin::testing {

// A grid the tests own: heights row by row, NaN where there is no data.
struct Grid {
  int rows = 0;
  int columns = 0;
  std::vector<float> heights;

  HeightView View() const { return HeightView{rows, columns, heights.data(), columns, nullptr}; }
  float& At(int row, int column) {
    return heights[static_cast<std::size_t>(row) * columns + column];
  }
  float At(int row, int column) const {
    return heights[static_cast<std::size_t>(row) * columns + column];
  }
};

struct Check {
  std::vector<std::string> faults;  // empty when the surface is sound
  double max_error = 0.0;           // the largest vertical error found
  std::size_t cells = 0;            // cells with data
};

// Checks mesh (vertices in grid columns and rows) against grid within bound (plus a micrometre
// for the interpolation's rounding).
Check CheckSurface(const Grid& grid, const Mesh& mesh, double bound);

// The tiles' meshes as one, each grid point one vertex.
Mesh Join(const std::vector<Tile>& tiles, int columns);

}  // namespace tolven::tin::testing
