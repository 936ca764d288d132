// PlaneGrid: the projected positions of a grid's points, row by row, less the origin.
//
// Projecting every point costs more than writing it (some 0.13 us a point by the built-in
// series, more through PROJ), so the projection places only some rows and columns, the nodes,
// and the points between are cubic (Lagrange) interpolations of the nearest four placed rows and
// columns. The nodes are every 16th row and column (and the last ones) where that keeps them
// within an arc-minute of each other (about 1.8 km), and closer where the points are farther
// apart (a thinned grid), down to every point; an axis has four nodes or every point is one.
// Through datum grids, whose shifts are smooth only within each third mesh, every point is one.
// The projection is smooth at this scale: the interpolated positions stay within micrometres of
// the projection's own (the unit tests compare every point at many spacings).
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "geo/georeference.h"
#include "grid/elevation_grid.h"

namespace tolven::geo {

class PlaneGrid {
  struct NodeRow {
    int node = -1;
    std::vector<double> x, y;  // at the node columns
  };

 public:
  static constexpr int kNodeStep = 16;              // the most points from one node to the next
  static constexpr double kNodeDegrees = 1.0 / 60;  // the farthest one node from the next
  // Every how many points of an axis of count points spacing_degrees apart a node is.
  static int NodeStep(int count, double spacing_degrees);

  // The placed node rows that a range of rows needs, so that other threads can place those rows
  // (the projection itself is only ever called by the thread that owns the PlaneGrid, as PROJ
  // needs when it transforms). Rows placed through a Band are bit for bit those of Row.
  class Band {
   public:
    // The positions of row `row` (within the range the band was prepared for) into x and y; safe
    // to call on several threads at once.
    void Row(int row, std::span<double> x, std::span<double> y) const;

   private:
    friend class PlaneGrid;
    const PlaneGrid* grid_ = nullptr;
    int first_node_ = 0;  // the node row nodes_[0] is
    std::vector<std::shared_ptr<const NodeRow>> nodes_;
  };

  // origin is subtracted from every position.
  PlaneGrid(const Georeference& georeference, const grid::GridGeometry& geometry,
            PlanePoint origin);

  // The positions of row `row` (any order; rows near the last one are cached) into x (east) and
  // y (north), each geometry.columns long. False when the projection fails.
  bool Row(int row, std::span<double> x, std::span<double> y);
  // Places the node rows that rows first..last need (projected on this thread) into band.
  // False when the projection fails.
  bool Prepare(int first, int last, Band* band);

  // The bounds of all points' positions, from the grid's boundary alone: along a row easting
  // grows with longitude, along a column northing with latitude, so the extremes lie on the
  // first and last columns and rows. Equal to the bounds of Row's positions; false when the
  // projection fails.
  bool Bounds(double* min_x, double* max_x, double* min_y, double* max_y);

  // The position of one point, through the projection directly, less the origin.
  PlanePoint Exact(int row, int column) const;

  // The south-western corner point (last row, first column), not less the origin: the default
  // origin.
  static PlanePoint SouthWestCorner(const Georeference& georeference,
                                    const grid::GridGeometry& geometry);

 private:
  std::shared_ptr<const NodeRow> Nodes(int node_row);
  // The node columns at a row into nx and ny, from the node rows around it (nodes(k) gives node
  // row k, already placed).
  template <typename NodesOf>
  void NodeColumnsAt(int row, NodesOf nodes, double* nx, double* ny) const;
  // Point c of a row, less the origin, from that row's node columns.
  void ColumnAt(int c, const double* nx, const double* ny, double* x, double* y) const;
  void PlaceRow(const double* nx, const double* ny, std::span<double> x, std::span<double> y) const;
  bool NodeColumnsAt(int row);  // into column_x_/y_, placing node rows as needed
  static std::vector<int> NodeIndices(int count, double spacing_degrees);

  const Georeference& georeference_;
  grid::GridGeometry geometry_;
  PlanePoint origin_;
  std::vector<int> node_rows_, node_columns_;
  std::shared_ptr<NodeRow> cache_[8];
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
  // The columns again as runs that share their four node columns (first .. first + 3, count 4),
  // with each column's weights in arrays of their own, so that PlaceRow does a run's columns
  // two at a time; columns of shorter stencils and placed (exact) columns go one by one.
  struct Run {
    int begin = 0, end = 0;  // columns [begin, end)
    int first = 0;           // the run's first node column
  };
  std::vector<Run> runs_;
  std::vector<double> run_weight_[4];  // per column, as its stencil's
  std::vector<int> single_columns_;    // the columns no run does (or whose run gets them wrong)
  std::vector<double> column_x_, column_y_;
};

}  // namespace tolven::geo
