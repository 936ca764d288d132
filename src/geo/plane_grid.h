// PlaneGrid: the projected positions of a grid's points, row by row, less the origin.
//
// Projecting every point through PROJ costs more than writing it, so PROJ places every 16th row
// and column (and the last ones), and the points between are cubic (Lagrange) interpolations of
// the nearest four placed rows and columns. The projection is smooth at this scale: the
// interpolated positions stay within a few micrometres of PROJ's own (the unit tests compare).
#pragma once

#include <span>
#include <vector>

#include "geo/georeference.h"
#include "grid/elevation_grid.h"

namespace tolven::geo {

class PlaneGrid {
 public:
  static constexpr int kNodeStep = 16;

  // origin is subtracted from every position.
  PlaneGrid(const Georeference& georeference, const grid::GridGeometry& geometry,
            PlanePoint origin);

  // The positions of row `row` (any order; rows near the last one are cached) into x (east) and
  // y (north), each geometry.columns long. False when PROJ fails.
  bool Row(int row, std::span<double> x, std::span<double> y);

  // The bounds of all points' positions, from the grid's boundary alone: along a row easting
  // grows with longitude, along a column northing with latitude, so the extremes lie on the
  // first and last columns and rows. Equal to the bounds of Row's positions; false when PROJ
  // fails.
  bool Bounds(double* min_x, double* max_x, double* min_y, double* max_y);

  // The position of one point, through PROJ directly, less the origin.
  PlanePoint Exact(int row, int column) const;

  // The south-western corner point (last row, first column), not less the origin: the default
  // origin.
  static PlanePoint SouthWestCorner(const Georeference& georeference,
                                    const grid::GridGeometry& geometry);

 private:
  struct NodeRow {
    int node = -1;
    std::vector<double> x, y;  // at the node columns
  };
  const NodeRow* Nodes(int node_row);
  bool NodeColumnsAt(int row);                       // the node columns at a row, into column_x_/y_
  void ColumnAt(int c, double* x, double* y) const;  // point c of that row, less the origin
  static std::vector<int> NodeIndices(int count);

  const Georeference& georeference_;
  grid::GridGeometry geometry_;
  PlanePoint origin_;
  std::vector<int> node_rows_, node_columns_;
  NodeRow cache_[6];
  int cache_next_ = 0;
  bool failed_ = false;
  // Per column: which four node columns and their weights.
  struct Stencil {
    int first = 0;  // index into node_columns_
    int count = 1;
    double weight[4] = {1, 0, 0, 0};
    int exact = -1;    // the node column that is this column, or -1
    int node[4] = {};  // first + k, and first again for the unused (zero-weight) terms
  };
  std::vector<Stencil> column_stencils_;
  std::vector<double> column_x_[4], column_y_[4];
};

}  // namespace tolven::geo
