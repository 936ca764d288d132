/*
 * Walks the mesh's triangles once, marking the grid points and cell centres they cover, adding up
 * their area and listing their directed edges. Afterwards it compares those tallies with the cells
 * that have data and pairs the edges up. Vertices are checked first, since the later steps index
 * the grid by them without a range check. Join merges the meshes of tiles by grid position, so
 * that the edge pairing also works across the sides between tiles.
 */
#include "surface_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace tolven::tin::testing {
namespace {

struct P {
  std::int64_t x, y;
};

// Twice the signed area of a, b, c in whole numbers, so the tests against zero are exact: (0,0),
// (1,0), (0,1) gives 1, and swapping two points gives -1.
std::int64_t Orient(P a, P b, P c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

Check CheckSurface(const Grid& grid, const Mesh& mesh, double bound) {
  Check check;
  // Keeps the first 12 faults and drops the rest, so a badly broken mesh still gives a readable
  // message.
  auto fault = [&](std::string text) {
    if (check.faults.size() < 12) check.faults.push_back(std::move(text));
  };
  const int w = grid.columns, h = grid.rows;
  auto valid = [&](std::int64_t x, std::int64_t y) {
    return !std::isnan(grid.At(static_cast<int>(y), static_cast<int>(x)));
  };
  // Gives -1 off the grid, 1 when all four corners have data and 0 otherwise.
  auto cell_valid = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= w - 1 || y >= h - 1) return -1;
    return valid(x, y) && valid(x + 1, y) && valid(x, y + 1) && valid(x + 1, y + 1) ? 1 : 0;
  };
  for (const Vertex& v : mesh.vertices) {
    if (v.column < 0 || v.row < 0 || v.column >= w || v.row >= h) {
      fault("vertex off the grid");
      return check;
    }
    const float z = grid.At(v.row, v.column);
    // Written as a negated equality so that NaN fails too: a vertex on a point without data is a
    // fault.
    if (!(z == v.height)) fault("vertex height is not the grid's");
  }
  std::vector<std::uint8_t> covered(static_cast<std::size_t>(w) * h, 0);
  std::vector<int> centre_hits(static_cast<std::size_t>(std::max(w - 1, 0)) * std::max(h - 1, 0),
                               0);
  std::vector<std::pair<std::int64_t, std::int64_t>> edges;
  std::int64_t twice_area = 0;
  for (const auto& tri : mesh.triangles) {
    // Counter-clockwise seen from above is clockwise with rows running downwards: (0, 2, 1)
    // turns positively in grid terms.
    const Vertex& v0 = mesh.vertices[tri[0]];
    const Vertex& v1 = mesh.vertices[tri[2]];
    const Vertex& v2 = mesh.vertices[tri[1]];
    const P p0{v0.column, v0.row}, p1{v1.column, v1.row}, p2{v2.column, v2.row};
    const std::int64_t det = Orient(p0, p1, p2);
    // Skipping the triangle keeps det above zero for the division below, and its edges stay out of
    // the pairing.
    if (det <= 0) {
      fault("triangle not counter-clockwise seen from above, or flat");
      continue;
    }
    twice_area += det;
    for (int k = 0; k < 3; ++k) {
      const Vertex& a = mesh.vertices[tri[k]];
      const Vertex& b = mesh.vertices[tri[(k + 1) % 3]];
      edges.push_back({std::int64_t{a.row} * w + a.column, std::int64_t{b.row} * w + b.column});
    }
    const std::int64_t x_lo = std::min({p0.x, p1.x, p2.x}), x_hi = std::max({p0.x, p1.x, p2.x});
    const std::int64_t y_lo = std::min({p0.y, p1.y, p2.y}), y_hi = std::max({p0.y, p1.y, p2.y});
    for (std::int64_t y = y_lo; y <= y_hi; ++y) {
      for (std::int64_t x = x_lo; x <= x_hi; ++x) {
        const P q{x, y};
        // The three values add up to det and are the weights of v0, v1 and v2. For corners (0,0),
        // (2,0), (0,2) and q (1,0) they are 2, 2, 0 of 4, so heights 10 and 14 at the first two
        // give 12. Zero counts as inside, so points on an edge are measured too.
        const std::int64_t e0 = Orient(p1, p2, q), e1 = Orient(p2, p0, q), e2 = Orient(p0, p1, q);
        if (e0 < 0 || e1 < 0 || e2 < 0) continue;
        if (!valid(x, y)) {
          fault("a triangle covers a point without data");
          continue;
        }
        covered[y * w + x] = 1;
        const double z =
            (static_cast<double>(e0) * v0.height + static_cast<double>(e1) * v1.height +
             static_cast<double>(e2) * v2.height) /
            static_cast<double>(det);
        const double error = std::fabs(z - grid.At(static_cast<int>(y), static_cast<int>(x)));
        check.max_error = std::max(check.max_error, error);
        if (error > bound + 1e-6) {
          fault("point (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                std::to_string(error) + " from the surface");
        }
      }
    }
    // Cell centres, in half units.
    for (std::int64_t y = y_lo; y < y_hi; ++y) {
      for (std::int64_t x = x_lo; x < x_hi; ++x) {
        // Doubling the coordinates makes the centre of cell (0, 0) the whole point (1, 1). A
        // centre on a diagonal is hit by the triangles on both sides, so a count of 2 is normal
        // and overlap is left to the area and edge checks.
        const P q{2 * x + 1, 2 * y + 1};
        const P a{2 * p0.x, 2 * p0.y}, b{2 * p1.x, 2 * p1.y}, c{2 * p2.x, 2 * p2.y};
        if (Orient(b, c, q) < 0 || Orient(c, a, q) < 0 || Orient(a, b, q) < 0) continue;
        ++centre_hits[y * (w - 1) + x];
      }
    }
  }
  for (std::int64_t y = 0; y + 1 < h; ++y) {
    for (std::int64_t x = 0; x + 1 < w; ++x) {
      const int in = cell_valid(x, y);
      check.cells += in == 1;
      const int hits = centre_hits[y * (w - 1) + x];
      if (in == 1 && hits == 0) {
        fault("cell (" + std::to_string(x) + ", " + std::to_string(y) + ") is not covered");
      }
      if (in == 0 && hits != 0) {
        fault("cell (" + std::to_string(x) + ", " + std::to_string(y) +
              ") without data is covered");
      }
      if (in == 1) {
        for (int k = 0; k < 4; ++k) {
          const std::int64_t px = x + (k & 1), py = y + (k >> 1);
          if (!covered[py * w + px]) fault("a point of the surface is in no triangle");
        }
      }
    }
  }
  // A cell has area 1, so two triangles halving it add 1 + 1 = 2 here. With the centres already
  // checked, a larger sum points to overlap and a smaller one to a gap.
  if (twice_area != 2 * static_cast<std::int64_t>(check.cells)) {
    fault("the triangles' area " + std::to_string(twice_area / 2.0) + " is not the " +
          std::to_string(check.cells) + " cells with data");
  }
  std::sort(edges.begin(), edges.end());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (i > 0 && edges[i] == edges[i - 1]) fault("an edge runs twice the same way");
    const auto [a, b] = edges[i];
    // Neighbouring triangles run along their common edge in opposite directions. At a T-junction
    // the long edge (0,0)-(2,0) faces (0,0)-(1,0) and (1,0)-(2,0), so none of them finds its
    // reverse.
    if (std::binary_search(edges.begin(), edges.end(), std::make_pair(b, a))) continue;
    // A border edge of the surface: along the grid's border, or a grid edge of the outline.
    const std::int64_t ax = a % w, ay = a / w, bx = b % w, by = b / w;
    const bool on_border =
        (ax == bx && (ax == 0 || ax == w - 1)) || (ay == by && (ay == 0 || ay == h - 1));
    bool outline = false;
    if (std::abs(ax - bx) + std::abs(ay - by) == 1) {
      const std::int64_t x = std::min(ax, bx), y = std::min(ay, by);
      // Compares the cells above and below a level edge, or left and right of an upright one. Just
      // one of them having data makes it outline.
      outline = ay == by ? cell_valid(x, y - 1) != cell_valid(x, y)
                         : cell_valid(x - 1, y) != cell_valid(x, y);
    }
    if (!on_border && !outline) {
      fault("edge (" + std::to_string(ax) + ", " + std::to_string(ay) + ")-(" + std::to_string(bx) +
            ", " + std::to_string(by) + ") has a triangle on one side only: a crack or T-junction");
    }
  }
  if (mesh.max_error + 1e-6 < check.max_error) fault("the mesh's max_error is below the real one");
  return check;
}

// A vertex met again keeps its first index and height. The columns value must exceed the largest
// vertex column, or two points would share a key; points_left_out is not carried over.
Mesh Join(const std::vector<Tile>& tiles, int columns) {
  Mesh joined;
  std::unordered_map<std::int64_t, std::uint32_t> index;
  for (const Tile& tile : tiles) {
    joined.max_error = std::max(joined.max_error, tile.mesh.max_error);
    std::vector<std::uint32_t> local;
    for (const Vertex& v : tile.mesh.vertices) {
      const std::int64_t key = std::int64_t{v.row} * columns + v.column;
      auto [it, added] = index.emplace(key, static_cast<std::uint32_t>(joined.vertices.size()));
      if (added) joined.vertices.push_back(v);
      local.push_back(it->second);
    }
    for (const auto& tri : tile.mesh.triangles) {
      joined.triangles.push_back({local[tri[0]], local[tri[1]], local[tri[2]]});
    }
  }
  return joined;
}

}  // namespace tolven::tin::testing
