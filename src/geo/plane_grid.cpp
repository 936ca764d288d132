#include "geo/plane_grid.h"

#include <algorithm>
#include <cmath>

#include "platform/thread_scratch.h"
#include "platform/vector_loops.h"

namespace tolven::geo {
namespace {

// Lagrange weights at t of the nodes t0..t(count-1).
void LagrangeWeights(const int* nodes, int count, double t, double* weight) {
  for (int i = 0; i < count; ++i) {
    double w = 1.0;
    for (int j = 0; j < count; ++j) {
      if (j != i) w *= (t - nodes[j]) / static_cast<double>(nodes[i] - nodes[j]);
    }
    weight[i] = w;
  }
}

// The first of the (up to) four nodes around index t, and how many there are.
void ChooseNodes(const std::vector<int>& nodes, int t, int* first, int* count) {
  const int n = static_cast<int>(nodes.size());
  *count = std::min(4, n);
  // The interval [nodes[i], nodes[i + 1]] that holds t, then one node before and after it.
  int i = static_cast<int>(std::upper_bound(nodes.begin(), nodes.end(), t) - nodes.begin()) - 1;
  i = std::clamp(i, 0, n - 1);
  *first = std::clamp(i - 1, 0, n - *count);
}

}  // namespace

int PlaneGrid::NodeStep(int count, double spacing_degrees) {
  // As many points between nodes as fit in kNodeDegrees, at most kNodeStep.
  int step = kNodeStep;
  if (spacing_degrees > 0) {
    step = static_cast<int>(std::clamp(std::floor(kNodeDegrees / spacing_degrees), 1.0,
                                       static_cast<double>(kNodeStep)));
  }
  // Four nodes at least, or every point one: fewer would lower the order of the interpolation.
  const int nodes = count > 0 ? (count - 1 + step - 1) / step + 1 : 0;
  if (nodes < std::min(count, 4)) step = std::max(1, (count - 1) / 3);
  return step;
}

std::vector<int> PlaneGrid::NodeIndices(int count, double spacing_degrees) {
  const int step = NodeStep(count, spacing_degrees);
  std::vector<int> nodes;
  for (int i = 0; i < count; i += step) nodes.push_back(i);
  if (count > 0 && nodes.back() != count - 1) nodes.push_back(count - 1);
  return nodes;
}

PlaneGrid::PlaneGrid(const Georeference& georeference, const grid::GridGeometry& geometry,
                     PlanePoint origin)
    : georeference_(georeference), geometry_(geometry), origin_(origin) {
  // Where no point may be interpolated, every point is a node (a node at every 0 degrees).
  const bool every_point = georeference.projects_every_point();
  node_rows_ = NodeIndices(geometry.rows, every_point ? INFINITY : geometry.lat_step);
  node_columns_ = NodeIndices(geometry.columns, every_point ? INFINITY : geometry.lon_step);
  column_stencils_.resize(static_cast<std::size_t>(geometry.columns));
  for (int c = 0; c < geometry.columns; ++c) {
    Stencil& stencil = column_stencils_[static_cast<std::size_t>(c)];
    ChooseNodes(node_columns_, c, &stencil.first, &stencil.count);
    LagrangeWeights(&node_columns_[static_cast<std::size_t>(stencil.first)], stencil.count, c,
                    stencil.weight);
    for (int k = 0; k < 4; ++k) {
      stencil.node[k] = k < stencil.count ? stencil.first + k : stencil.first;
      if (k >= stencil.count) stencil.weight[k] = 0.0;  // adds nothing to the sum
      if (k < stencil.count && node_columns_[static_cast<std::size_t>(stencil.first + k)] == c) {
        stencil.exact = stencil.first + k;
      }
    }
  }
  // Runs of columns of four-term stencils from the same node columns; a placed column inside a
  // run is done by the run and then again by itself (its value is the node column's, exactly).
  for (int k = 0; k < 4; ++k) run_weight_[k].resize(static_cast<std::size_t>(geometry.columns));
  for (int c = 0; c < geometry.columns; ++c) {
    const Stencil& stencil = column_stencils_[static_cast<std::size_t>(c)];
    for (int k = 0; k < 4; ++k) {
      run_weight_[k][static_cast<std::size_t>(c)] = stencil.weight[k];
    }
    if (stencil.count != 4) {
      single_columns_.push_back(c);
      continue;
    }
    if (stencil.exact >= 0) single_columns_.push_back(c);
    if (!runs_.empty() && runs_.back().end == c && runs_.back().first == stencil.first) {
      ++runs_.back().end;
    } else {
      runs_.push_back({c, c + 1, stencil.first});
    }
  }
  column_x_.resize(node_columns_.size());
  column_y_.resize(node_columns_.size());
}

std::shared_ptr<const PlaneGrid::NodeRow> PlaneGrid::Nodes(int node_row) {
  for (const auto& cached : cache_) {
    if (cached && cached->node == node_row) return cached;
  }
  std::shared_ptr<NodeRow>& slot = cache_[cache_next_];
  cache_next_ = (cache_next_ + 1) % static_cast<int>(std::size(cache_));
  // A new row every time: a band on another thread may still hold the old one, and keeps it.
  slot = std::make_shared<NodeRow>();
  NodeRow& row = *slot;
  const double lat =
      geometry_.north_lat - node_rows_[static_cast<std::size_t>(node_row)] * geometry_.lat_step;
  row.x.assign(node_columns_.size(), lat);
  row.y.resize(node_columns_.size());
  for (std::size_t i = 0; i < node_columns_.size(); ++i) {
    row.y[i] = geometry_.west_lon + node_columns_[i] * geometry_.lon_step;
  }
  if (!georeference_.Project(row.x, row.y)) {
    row.node = -1;
    return nullptr;
  }
  row.node = node_row;
  return slot;
}

template <typename NodesOf>
void PlaneGrid::NodeColumnsAt(int row, NodesOf nodes, double* nx, double* ny) const {
  int first = 0, count = 0;
  ChooseNodes(node_rows_, row, &first, &count);
  double row_weight[4];
  LagrangeWeights(&node_rows_[static_cast<std::size_t>(first)], count, row, row_weight);
  const std::size_t width = node_columns_.size();
  std::fill(nx, nx + width, 0.0);
  std::fill(ny, ny + width, 0.0);
  for (int k = 0; k < count; ++k) {
    const NodeRow& node = nodes(first + k);
    if (node_rows_[static_cast<std::size_t>(first + k)] == row) {  // a placed row: exact
      std::copy(node.x.begin(), node.x.end(), nx);
      std::copy(node.y.begin(), node.y.end(), ny);
      break;
    }
    for (std::size_t i = 0; i < width; ++i) {
      nx[i] += row_weight[k] * node.x[i];
      ny[i] += row_weight[k] * node.y[i];
    }
  }
}

bool PlaneGrid::NodeColumnsAt(int row) {
  int first = 0, count = 0;
  ChooseNodes(node_rows_, row, &first, &count);
  std::shared_ptr<const NodeRow> nodes[4];
  for (int k = 0; k < count; ++k) {
    nodes[k] = Nodes(first + k);
    if (nodes[k] == nullptr) return false;
  }
  NodeColumnsAt(
      row, [&](int node_row) -> const NodeRow& { return *nodes[node_row - first]; },
      column_x_.data(), column_y_.data());
  return true;
}

inline void PlaneGrid::ColumnAt(int c, const double* nx, const double* ny, double* x,
                                double* y) const {
  const Stencil& s = column_stencils_[static_cast<std::size_t>(c)];
  double px, py;
  if (s.exact >= 0) {  // a placed column: exact
    px = nx[s.exact];
    py = ny[s.exact];
  } else {
    px = s.weight[0] * nx[s.node[0]] + s.weight[1] * nx[s.node[1]] + s.weight[2] * nx[s.node[2]] +
         s.weight[3] * nx[s.node[3]];
    py = s.weight[0] * ny[s.node[0]] + s.weight[1] * ny[s.node[1]] + s.weight[2] * ny[s.node[2]] +
         s.weight[3] * ny[s.node[3]];
  }
  *x = px - origin_.east;
  *y = py - origin_.north;
}

namespace {

// Columns [begin, end) of a run whose four node columns hold a0..a3: the sums ColumnAt forms,
// term by term in the same order, less the origin. Run through RunVectorLoop, so not inlined
// into PlaceRow: inlined, the compiler loses sight of the arrays not overlapping and no longer
// does two columns at a time (four with AVX2).
[[gnu::always_inline]] inline void PlaceRun(
    std::size_t begin, std::size_t end, const double* __restrict w0, const double* __restrict w1,
    const double* __restrict w2, const double* __restrict w3, double a0, double a1, double a2,
    double a3, double origin, double* __restrict out) {
  for (std::size_t c = begin; c < end; ++c) {
    out[c] = w0[c] * a0 + w1[c] * a1 + w2[c] * a2 + w3[c] * a3 - origin;
  }
}

}  // namespace

void PlaneGrid::PlaceRow(const double* nx, const double* ny, std::span<double> x,
                         std::span<double> y) const {
  if (node_columns_.size() == x.size()) {  // every column a node: the nodes themselves
    for (std::size_t c = 0; c < x.size(); ++c) {
      x[c] = nx[c] - origin_.east;
      y[c] = ny[c] - origin_.north;
    }
    return;
  }
  const double* w0 = run_weight_[0].data();
  const double* w1 = run_weight_[1].data();
  const double* w2 = run_weight_[2].data();
  const double* w3 = run_weight_[3].data();
  for (const Run& run : runs_) {
    const auto begin = static_cast<std::size_t>(run.begin);
    const auto end = static_cast<std::size_t>(run.end);
    const auto f = static_cast<std::size_t>(run.first);
    platform::RunVectorLoop<PlaceRun>(begin, end, w0, w1, w2, w3, nx[f], nx[f + 1], nx[f + 2],
                                      nx[f + 3], origin_.east, x.data());
    platform::RunVectorLoop<PlaceRun>(begin, end, w0, w1, w2, w3, ny[f], ny[f + 1], ny[f + 2],
                                      ny[f + 3], origin_.north, y.data());
  }
  for (const int c : single_columns_) {
    ColumnAt(c, nx, ny, &x[static_cast<std::size_t>(c)], &y[static_cast<std::size_t>(c)]);
  }
}

bool PlaneGrid::Row(int row, std::span<double> x, std::span<double> y) {
  // The node columns interpolated to this row first, then the points along the row.
  if (!NodeColumnsAt(row)) return false;
  PlaceRow(column_x_.data(), column_y_.data(), x, y);
  return true;
}

bool PlaneGrid::Prepare(int first, int last, Band* band) {
  int first_node = 0, count = 0, last_node = 0;
  ChooseNodes(node_rows_, first, &first_node, &count);
  ChooseNodes(node_rows_, last, &last_node, &count);
  last_node += count - 1;
  band->grid_ = this;
  band->first_node_ = first_node;
  band->nodes_.clear();
  for (int node = first_node; node <= last_node; ++node) {
    std::shared_ptr<const NodeRow> placed = Nodes(node);
    if (placed == nullptr) return false;
    band->nodes_.push_back(std::move(placed));
  }
  return true;
}

void PlaneGrid::Band::Row(int row, std::span<double> x, std::span<double> y) const {
  thread_local std::vector<double>* nx_slot = nullptr;
  thread_local std::vector<double>* ny_slot = nullptr;
  std::vector<double>& nx = platform::ThreadScratch(nx_slot);
  std::vector<double>& ny = platform::ThreadScratch(ny_slot);
  nx.resize(grid_->node_columns_.size());
  ny.resize(grid_->node_columns_.size());
  grid_->NodeColumnsAt(
      row,
      [this](int node_row) -> const NodeRow& {
        return *nodes_[static_cast<std::size_t>(node_row - first_node_)];
      },
      nx.data(), ny.data());
  grid_->PlaceRow(nx.data(), ny.data(), x, y);
}

bool PlaneGrid::Bounds(double* min_x, double* max_x, double* min_y, double* max_y) {
  bool any = false;
  auto take = [&](double x, double y) {
    if (!any || x < *min_x) *min_x = x;
    if (!any || x > *max_x) *max_x = x;
    if (!any || y < *min_y) *min_y = y;
    if (!any || y > *max_y) *max_y = y;
    any = true;
  };
  // The first and last columns are node columns: between the first and last rows only the node
  // rows' two end points are projected (not every node row whole, as placing the rows does), and
  // each row's ends are interpolated from them as NodeColumnsAt interpolates every node column,
  // term by term in the same order, so the values are the same.
  const std::size_t ends = node_rows_.size();
  const std::size_t last_node = node_columns_.size() - 1;
  std::vector<double> west_x(ends), west_y(ends), east_x(ends), east_y(ends);
  for (std::size_t k = 0; k < ends; ++k) {
    const double lat = geometry_.north_lat - node_rows_[k] * geometry_.lat_step;
    west_x[k] = east_x[k] = lat;
    west_y[k] = geometry_.west_lon + node_columns_.front() * geometry_.lon_step;
    east_y[k] = geometry_.west_lon + node_columns_[last_node] * geometry_.lon_step;
  }
  if (!georeference_.Project(west_x, west_y) || !georeference_.Project(east_x, east_y)) {
    return false;
  }
  const int last = geometry_.columns - 1;
  for (int r = 0; r < geometry_.rows; ++r) {
    if (r == 0 || r == geometry_.rows - 1) {
      if (!NodeColumnsAt(r)) return false;
      for (int c = 0; c <= last; ++c) {
        double x = 0, y = 0;
        ColumnAt(c, column_x_.data(), column_y_.data(), &x, &y);
        take(x, y);
      }
      continue;
    }
    int first = 0, count = 0;
    ChooseNodes(node_rows_, r, &first, &count);
    double row_weight[4];
    LagrangeWeights(&node_rows_[static_cast<std::size_t>(first)], count, r, row_weight);
    double end_x[2] = {0.0, 0.0}, end_y[2] = {0.0, 0.0};
    for (int k = 0; k < count; ++k) {
      const auto n = static_cast<std::size_t>(first + k);
      if (node_rows_[n] == r) {
        end_x[0] = west_x[n], end_y[0] = west_y[n];
        end_x[1] = east_x[n], end_y[1] = east_y[n];
        break;
      }
      end_x[0] += row_weight[k] * west_x[n];
      end_y[0] += row_weight[k] * west_y[n];
      end_x[1] += row_weight[k] * east_x[n];
      end_y[1] += row_weight[k] * east_y[n];
    }
    take(end_x[0] - origin_.east, end_y[0] - origin_.north);
    if (last > 0) take(end_x[1] - origin_.east, end_y[1] - origin_.north);
  }
  return true;
}

PlanePoint PlaneGrid::Exact(int row, int column) const {
  const PlanePoint p = georeference_.Project(geometry_.north_lat - row * geometry_.lat_step,
                                             geometry_.west_lon + column * geometry_.lon_step);
  return {p.east - origin_.east, p.north - origin_.north};
}

PlanePoint PlaneGrid::SouthWestCorner(const Georeference& georeference,
                                      const grid::GridGeometry& geometry) {
  return georeference.Project(geometry.south_lat(), geometry.west_lon);
}

}  // namespace tolven::geo
