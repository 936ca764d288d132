/*
 * Turns rows of terrain heights into a triangle surface and hands it to writers in chunks.
 * BuildTriangleMesh reads the rows once and takes one of three routes: two triangles for each full
 * cell, one simplification of the whole grid, or simplification in tiles that are merged in memory
 * or set aside in a spool. Simplification runs on other threads and watches a shared cancel flag,
 * while the calling thread keeps the projection, the host's events and the merging of tiles.
 * CloseSolid may follow; ReadVertices and ReadTriangles then give the same numbering for a surface
 * in memory and one in a spool.
 */
#include "mesh/tin/triangle_mesh.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "output/export_threads.h"
#include "tin/tin.h"

namespace tolven::mesh {
namespace {

// The surface in grid terms, its vertices placed once it is complete (on the thread that owns
// the projection).
struct Built {
  std::vector<tin::Vertex> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// Waits for work running on another thread, handling the host's events meanwhile so that a stop
// is seen within a few hundredths of a second: it sets cancel, which the simplifier watches.
// between, when given, runs at each look: it takes what the work has handed over meanwhile.
template <typename T>
T WaitWatching(std::future<T>& work, OutputHost& host, std::atomic<bool>& cancel,
               const std::function<void()>& between = {}) {
  // Between looks the wait lasts at most 20 ms. Once the work is ready the loop ends without
  // another call of between, so a caller with a queue must empty it once more afterwards.
  while (work.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (between) between();
    host.HandleOneMessage();
    if (host.ProcessingFlag() == 0) cancel.store(true, std::memory_order_relaxed);
  }
  // get() also rethrows on this thread an exception that ended the work.
  return work.get();
}

// Marks the points used by the faces between two rows (each cell whose four corners have
// heights) in the rows' used flags.
void MarkFaces(const std::vector<std::uint8_t>& north_valid, const std::vector<std::uint8_t>& valid,
               std::vector<std::uint8_t>& north_used, std::vector<std::uint8_t>& used) {
  for (std::size_t c = 0; c + 1 < valid.size(); ++c) {
    // A bitwise and of the flags themselves, which relies on valid points sharing the same bit, as
    // with plain 0 and 1. A row of fewer than two points marks nothing.
    if (north_valid[c] & north_valid[c + 1] & valid[c] & valid[c + 1]) {
      north_used[c] = north_used[c + 1] = used[c] = used[c + 1] = 1;
    }
  }
}

// Six significant digits: 0.1234567 gives "0.123457".
std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

void TriangleMesh::ComputeBounds() {
  if (x.empty()) return;
  double* const axes[3] = {x.data(), y.data(), z.data()};
  for (int k = 0; k < 3; ++k) {
    // Seeded from vertex 0 rather than from zero, so a surface lying wholly above 0 m gets its own
    // lowest height. An empty mesh returns earlier and keeps the bounds it had.
    min[k] = max[k] = axes[k][0];
    for (std::size_t i = 1; i < x.size(); ++i) {
      min[k] = std::min(min[k], axes[k][i]);
      max[k] = std::max(max[k], axes[k][i]);
    }
  }
}

std::uint64_t TriangleMesh::vertex_count() const {
  if (!spool) return x.size();
  return spool->vertices() * (spool_base ? 2 : 1);
}

std::uint64_t TriangleMesh::triangle_count() const {
  if (!spool) return triangles.size();
  // Closed, each surface triangle has a twin on the base and each boundary edge a wall of two
  // triangles. A single cell has 2 triangles and 4 boundary edges: 2 * 2 + 2 * 4 = 12, the faces
  // of a box.
  return spool_base ? 2 * spool->triangles() + 2 * spool->boundary_edges() : spool->triangles();
}

std::string TriangleMesh::read_failure() const { return spool ? spool->failure() : std::string(); }

bool TriangleMesh::ReadVertices(
    bool normals, const std::function<void(std::span<const PlacedVertex>)>& take) const {
  if (spool) {
    if (!spool->ReadVertices(take)) return false;
    if (!spool_base) return true;
    std::vector<PlacedVertex> copies;
    // A second pass over the files, so that all copies follow all originals: with n vertices, the
    // copy of vertex i gets index i + n. ReadTriangles numbers the walls and the base by that
    // rule.
    return spool->ReadVertices([&](std::span<const PlacedVertex> chunk) {
      copies.assign(chunk.size(), PlacedVertex{});
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        copies[i].x = chunk[i].x;
        copies[i].y = chunk[i].y;
        copies[i].z = *spool_base;
      }
      take(copies);
    });
  }
  // The sums in the triangles' order, as the files set aside add them.
  std::vector<double> sum;
  if (normals) {
    sum.assign(x.size() * 3, 0.0);
    for (const auto& t : triangles) {
      // The cross product of two edges from corner 0. Its length is twice the triangle's area, so
      // larger triangles weigh more in a vertex's sum, and it points up for counter-clockwise
      // corners: edges (1,0,0) and (0,1,0) give (0,0,1). The sums are not scaled to unit length.
      const double ux = x[t[1]] - x[t[0]], uy = y[t[1]] - y[t[0]], uz = z[t[1]] - z[t[0]];
      const double vx = x[t[2]] - x[t[0]], vy = y[t[2]] - y[t[0]], vz = z[t[2]] - z[t[0]];
      const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
      for (const std::uint32_t v : t) {
        for (int k = 0; k < 3; ++k) sum[v * 3 + k] += n[k];
      }
    }
  }
  std::vector<PlacedVertex> chunk;
  chunk.reserve(4096);
  for (std::size_t i = 0; i < x.size(); ++i) {
    PlacedVertex& v = chunk.emplace_back();
    v.x = x[i];
    v.y = y[i];
    v.z = z[i];
    if (normals) {
      for (int k = 0; k < 3; ++k) v.normal[k] = sum[i * 3 + k];
    }
    // Hands over full chunks and the shorter last one: 5000 vertices come as 4096 and 904. The
    // buffer is reused, so take must not keep the span after it returns. An empty mesh never calls
    // take.
    if (chunk.size() == 4096 || i + 1 == x.size()) {
      take(chunk);
      chunk.clear();
    }
  }
  return true;
}

bool TriangleMesh::ReadTriangles(
    const std::function<void(std::span<const PlacedTriangle>)>& take) const {
  if (spool) {
    if (!spool->ReadTriangles(take)) return false;
    if (!spool_base) return true;
    // As CloseSolid: after each triangle of the surface, the walls down from its edges without a
    // triangle across, then the triangle turned over on the base.
    const auto n = static_cast<std::uint32_t>(spool->vertices());
    const double base = *spool_base;
    std::vector<PlacedTriangle> closing;
    return spool->ReadTriangles([&](std::span<const PlacedTriangle> chunk) {
      // Each surface triangle adds between 1 and 7 triangles here (two for each boundary edge and
      // one for the base), so a chunk handed on can be much longer than the one read.
      closing.clear();
      for (const PlacedTriangle& t : chunk) {
        for (int k = 0; k < 3; ++k) {
          // Bit k stands for the edge from corner k to corner (k + 1) % 3, so bit 2 is the edge
          // from corner 2 back to corner 0.
          if (((t.boundary >> k) & 1u) == 0) continue;
          const int j = (k + 1) % 3;
          const std::uint32_t a = t.v[k], b = t.v[j];
          const double* pa = t.p[k];
          const double* pb = t.p[j];
          PlacedTriangle& first = closing.emplace_back();
          first.v[0] = a;
          first.v[1] = a + n;
          first.v[2] = b + n;
          const double first_p[3][3] = {
              {pa[0], pa[1], pa[2]}, {pa[0], pa[1], base}, {pb[0], pb[1], base}};
          std::copy(&first_p[0][0], &first_p[0][0] + 9, &first.p[0][0]);
          // Growing the vector may move its elements, which would leave the reference first
          // dangling; first is therefore filled completely before this line.
          PlacedTriangle& second = closing.emplace_back();
          second.v[0] = a;
          second.v[1] = b + n;
          second.v[2] = b;
          const double second_p[3][3] = {
              {pa[0], pa[1], pa[2]}, {pb[0], pb[1], base}, {pb[0], pb[1], pb[2]}};
          std::copy(&second_p[0][0], &second_p[0][0] + 9, &second.p[0][0]);
        }
        PlacedTriangle& under = closing.emplace_back();
        for (int k = 0; k < 3; ++k) {
          // Taking the corners in the order 2, 1, 0 makes the base face down. With n = 4, the
          // triangle 0, 1, 2 becomes 6, 5, 4.
          under.v[k] = t.v[2 - k] + n;
          under.p[k][0] = t.p[2 - k][0];
          under.p[k][1] = t.p[2 - k][1];
          under.p[k][2] = base;
        }
      }
      take(closing);
    });
  }
  // A surface in memory needs no closing here: CloseSolid has already added the walls and the base
  // to its arrays.
  std::vector<PlacedTriangle> chunk;
  chunk.reserve(4096);
  for (std::size_t i = 0; i < triangles.size(); ++i) {
    PlacedTriangle& t = chunk.emplace_back();
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t v = triangles[i][static_cast<std::size_t>(k)];
      t.v[k] = v;
      t.p[k][0] = x[v];
      t.p[k][1] = y[v];
      t.p[k][2] = z[v];
    }
    if (chunk.size() == 4096 || i + 1 == triangles.size()) {
      take(chunk);
      chunk.clear();
    }
  }
  return true;
}

std::string TinText(const TriangleMesh& mesh) {
  if (!mesh.bound) return "the full grid's triangulation (not simplified)";
  // An error equal to the bound still counts as within it.
  if (mesh.max_error > *mesh.bound) {
    return "simplified to the budget: largest error " + Figure(mesh.max_error) +
           " m, beyond the bound of " + Figure(*mesh.bound) + " m";
  }
  std::string text = "simplified within " + Figure(*mesh.bound) +
                     " m vertically of every grid point, largest error " + Figure(mesh.max_error) +
                     " m";
  if (mesh.nothing_removed) text += "; the bound let no point be left out (the full grid)";
  return text;
}

MeshResult BuildTriangleMesh(TerrainRows& rows, OutputHost& host, const TinSettings& settings,
                             TriangleMesh* mesh) {
  const int columns = rows.columns();
  const int grid_rows = rows.rows();
  // Tiles need a bound and no budget of triangles or points. The product is taken in 64 bits
  // because rows times columns can overflow an int. With the default limit, 1024 x 1024 points are
  // still simplified whole and 1024 x 1025 go into tiles.
  const bool tiled = settings.max_error && settings.max_triangles == 0 &&
                     settings.max_points == 0 &&
                     static_cast<std::uint64_t>(grid_rows) * static_cast<std::uint64_t>(columns) >
                         settings.whole_up_to;
  const int threads = settings.threads > 0 ? settings.threads : SimplifyThreads();
  // Declared ahead of the simplifier and the futures, which hold references or pointers to it, so
  // that it outlives them.
  std::atomic<bool> cancel{false};

  Built built;
  // Tiles: the vertices on a tile's border are shared with its neighbours, numbered once.
  std::unordered_map<std::uint64_t, std::uint32_t> border;
  std::unique_ptr<SurfaceSpool> spool;
  // The tiles handed over, taken on this thread (which owns the projection) as they come.
  std::mutex handed_lock;
  std::deque<tin::Tile> handed;
  // Declared after the queue, its lock and the cancel flag, so it is destroyed before them on any
  // way out; its callback refers to the queue and the lock.
  std::unique_ptr<tin::TiledSimplifier> tiles;
  auto take_tile = [&](const tin::Tile& tile) {
    if (spool) {
      // A file that cannot be written stops the simplification: nothing more could be kept.
      if (!spool->AddTile(tile, [&rows](int r, int c) { return rows.plane().Exact(r, c); }))
        cancel.store(true, std::memory_order_relaxed);
      return;
    }
    const tin::Mesh& m = tile.mesh;
    // Maps the tile's own vertex numbers to those of the merged surface, for its triangles below.
    std::vector<std::uint32_t> global(m.vertices.size());
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
      const tin::Vertex& v = m.vertices[i];
      const bool on_border = v.row == tile.first_row || v.row == tile.last_row ||
                             v.column == tile.first_column || v.column == tile.last_column;
      const auto next = static_cast<std::uint32_t>(built.vertices.size());
      if (on_border) {
        const std::uint64_t key =
            static_cast<std::uint64_t>(v.row) * static_cast<std::uint64_t>(columns) +
            static_cast<std::uint64_t>(v.column);
        // next is the number this vertex gets if it is new. If a neighbouring tile has already
        // stored the point, its number is reused and nothing is pushed. The key is unique to a
        // grid point: with 1000 columns, row 3 and column 7 give 3007.
        const auto [at, fresh] = border.try_emplace(key, next);
        global[i] = at->second;
        if (!fresh) continue;
      } else {
        global[i] = next;
      }
      built.vertices.push_back(v);
    }
    for (const auto& t : m.triangles)
      built.triangles.push_back({global[t[0]], global[t[1]], global[t[2]]});
  };
  auto take_handed = [&] {
    for (;;) {
      tin::Tile tile;
      {
        // Held only while one tile is moved out. Placing or writing the tile happens after the
        // lock is released, so a thread handing over the next one is not held up meanwhile.
        const std::lock_guard<std::mutex> lock(handed_lock);
        if (handed.empty()) return;
        tile = std::move(handed.front());
        handed.pop_front();
      }
      take_tile(tile);
    }
  };
  if (tiled) {
    if (settings.spool) {
      UserMessage error;
      spool = SurfaceSpool::Create(settings.spool_folder, columns, settings.boundary_edges, &error);
      if (!spool) return {MeshStatus::kWriteFailed, error};
    }
    tin::TiledOptions options;
    options.max_error = *settings.max_error;
    options.threads = threads;
    // The tile size as eight threads would have it, whatever the threads here.
    options.tile_size = tin::SuggestedTileSize(grid_rows, columns, 8);
    options.cancel = &cancel;
    tiles =
        std::make_unique<tin::TiledSimplifier>(grid_rows, columns, options, [&](tin::Tile&& tile) {
          // The callback may run on another thread, so it only queues the tile; take_handed does
          // the work that needs the projection.
          const std::lock_guard<std::mutex> lock(handed_lock);
          handed.push_back(std::move(tile));
        });
  }

  // The whole grid, for a full triangulation or a grid simplified whole.
  std::vector<float> heights;
  std::vector<std::uint8_t> valid;
  std::vector<float> row_heights(static_cast<std::size_t>(columns));
  std::vector<std::uint8_t> north_valid, north_used, row_used;
  std::uint64_t grid_points = 0;
  bool any_face = false;
  while (rows.Next()) {
    const MeshRow& row = rows.current();
    for (int c = 0; c < columns; ++c) {
      const auto i = static_cast<std::size_t>(c);
      // Points without a height get 0 as a filler; the valid flags passed along tell them apart
      // from a real height of 0.
      row_heights[i] = row.valid[i] ? static_cast<float>(row.z[i]) : 0.0f;
    }
    row_used.assign(static_cast<std::size_t>(columns), 0);
    // A row's points can belong to cells on either side, so its flags are final only when the next
    // row has been seen. Each row is therefore counted one step late.
    if (row.number > 0) {
      MarkFaces(north_valid, row.valid, north_used, row_used);
      for (const std::uint8_t used : north_used) grid_points += used;
    }
    north_valid = row.valid;
    // The current row becomes the northern one for the next step. row_used then holds old flags,
    // which the assign at the top of the loop clears.
    north_used.swap(row_used);
    if (tiled) {
      // Leaving the loop sets no result by itself; the checks after it choose the status.
      if (!tiles->PushRow(row_heights, row.valid)) break;
      take_handed();
    } else {
      heights.insert(heights.end(), row_heights.begin(), row_heights.end());
      valid.insert(valid.end(), row.valid.begin(), row.valid.end());
    }
    if (host.ProcessingFlag() == 0) cancel.store(true, std::memory_order_relaxed);
  }
  // The last row has no successor to count it. For a full 3 x 3 grid the loop adds 3 + 3 and this
  // line the final 3, making 9.
  for (const std::uint8_t used : north_used) grid_points += used;
  any_face = grid_points > 0;
  auto spool_failed = [&spool] { return spool && !spool->failure().empty(); };
  // Tested before cancel, because a failed write also sets cancel and would otherwise be reported
  // as a stop by the host.
  if (spool_failed()) {
    cancel.store(true);
    tiles.reset();
    return {MeshStatus::kWriteFailed, {spool->failure(), {}, {}}};
  }
  if (rows.aborted() || cancel.load()) {
    cancel.store(true);
    tiles.reset();
    return {MeshStatus::kAborted, {}};
  }
  if (!rows.failure().empty()) {
    tiles.reset();
    return {MeshStatus::kSourceFailed, rows.failure()};
  }
  if (!any_face) {
    tiles.reset();
    return {MeshStatus::kRefused, {kNothingToWrite, {}, {}}};
  }

  double max_error = 0.0;
  if (tiled) {
    // Finish runs on another thread so that this one can go on taking tiles and handling the
    // host's events.
    auto finish = std::async(std::launch::async, [&tiles] { return tiles->Finish(); });
    const tin::Status status = WaitWatching(finish, host, cancel, take_handed);
    // Takes the tiles that arrived after the last look of the wait; without this the surface would
    // have holes.
    take_handed();
    max_error = tiles->max_error();
    tiles.reset();
    if (spool_failed()) return {MeshStatus::kWriteFailed, {spool->failure(), {}, {}}};
    if (status == tin::Status::kCancelled) return {MeshStatus::kAborted, {}};
    if (spool && !spool->Finish()) return {MeshStatus::kWriteFailed, {spool->failure(), {}, {}}};
  } else if (!settings.max_error) {
    // Two triangles a cell, every used point a vertex, numbered in row order.
    std::vector<std::uint32_t> number(heights.size(), 0xffffffffu);
    // Gives a grid point its vertex number at first use. 0xffffffff marks a point not used yet, so
    // points that belong to no full cell never become vertices.
    auto vertex = [&](int r, int c) {
      const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(c);
      if (number[i] == 0xffffffffu) {
        number[i] = static_cast<std::uint32_t>(built.vertices.size());
        built.vertices.push_back({c, r, heights[i]});
      }
      return number[i];
    };
    for (int r = 0; r + 1 < grid_rows; ++r) {
      for (int c = 0; c + 1 < columns; ++c) {
        const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(c);
        const std::size_t s = i + static_cast<std::size_t>(columns);
        if (!(valid[i] & valid[i + 1] & valid[s] & valid[s + 1])) continue;
        // Numbers follow the order of these calls: the first cell gets nw 0, ne 1, sw 2, se 3, and
        // a full cell to its east adds only 4 (ne) and 5 (se). Reordering the calls would renumber
        // the output.
        const std::uint32_t nw = vertex(r, c), ne = vertex(r, c + 1);
        const std::uint32_t sw = vertex(r + 1, c), se = vertex(r + 1, c + 1);
        // Both triangles share the diagonal from sw to ne and run counter-clockwise seen from
        // above.
        built.triangles.push_back({sw, se, ne});
        built.triangles.push_back({sw, ne, nw});
      }
    }
  } else {
    tin::HeightView view{grid_rows, columns, heights.data(), columns, valid.data()};
    tin::Options options;
    options.max_error = *settings.max_error;
    options.max_triangles = settings.max_triangles;
    options.max_points = settings.max_points;
    options.cancel = &cancel;
    auto work = std::async(std::launch::async, [&] { return tin::Simplify(view, options); });
    tin::Result result = WaitWatching(work, host, cancel);
    // The view points into these two vectors, so they may be emptied only now that the work has
    // ended.
    heights = {};
    valid = {};
    if (result.status == tin::Status::kCancelled) return {MeshStatus::kAborted, {}};
    if (result.status != tin::Status::kDone)
      return {MeshStatus::kRefused, {result.message, {}, {}}};
    max_error = result.mesh.max_error;
    built.vertices = std::move(result.mesh.vertices);
    built.triangles = std::move(result.mesh.triangles);
  }

  // Placed like the grid: the projection of each vertex's point, less the origin.
  TriangleMesh& out = *mesh;
  // Until here *mesh is untouched, so a build that fails or is stopped leaves the caller's mesh as
  // it was.
  out = TriangleMesh();
  out.bound = settings.max_error;
  out.max_error = max_error;
  out.grid_points = grid_points;
  if (spool) {
    out.nothing_removed = spool->vertices() >= grid_points;
    std::copy(spool->min(), spool->min() + 3, out.min);
    std::copy(spool->max(), spool->max() + 3, out.max);
    // Moved last, since the counts and bounds above are read from it. Its vertices were placed as
    // the tiles were added, so the projection below is not needed.
    out.spool = std::move(spool);
    return {MeshStatus::kComplete, {}};
  }
  out.nothing_removed = built.vertices.size() >= grid_points;
  const std::size_t n = built.vertices.size();
  out.x.resize(n);
  out.y.resize(n);
  out.z.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const tin::Vertex& v = built.vertices[i];
    const geo::PlanePoint p = rows.plane().Exact(v.row, v.column);
    out.x[i] = p.east;
    out.y[i] = p.north;
    out.z[i] = v.height;
  }
  out.triangles = std::move(built.triangles);
  out.ComputeBounds();
  return {MeshStatus::kComplete, {}};
}

void CloseSolid(TriangleMesh& mesh, double depth_below_lowest) {
  if (mesh.spool) {
    // Only the base height is recorded; the readers create the walls and the base as they go. With
    // a lowest point of 120 and a depth of 10, the base and the new min[2] are 110. A second call
    // would lower it again.
    mesh.spool_base = mesh.min[2] - depth_below_lowest;
    mesh.min[2] = *mesh.spool_base;
    return;
  }
  const auto n = static_cast<std::uint32_t>(mesh.x.size());
  std::unordered_set<std::uint64_t> edges;
  edges.reserve(mesh.triangles.size() * 3);
  // Edges are directed: (1, 2) and (2, 1) have different keys. Neighbouring triangles run along a
  // shared edge in opposite directions, so an edge whose reverse is absent lies on the boundary.
  auto key = [](std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::uint64_t>(a) << 32) | b;
  };
  for (const auto& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) edges.insert(key(t[k], t[(k + 1) % 3]));
  }
  const double base = mesh.min[2] - depth_below_lowest;
  for (std::uint32_t i = 0; i < n; ++i) {
    mesh.x.push_back(mesh.x[i]);
    mesh.y.push_back(mesh.y[i]);
    mesh.z.push_back(base);
  }
  // Fixed before the loop, which appends to the same vector; otherwise the new walls would be
  // treated as surface too.
  const std::size_t top = mesh.triangles.size();
  for (std::size_t t = 0; t < top; ++t) {
    // A copy, because push_back may move the array while the corners are still needed.
    const std::array<std::uint32_t, 3> tri = mesh.triangles[t];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = tri[k], b = tri[(k + 1) % 3];
      // A boundary edge (no triangle on its other side): a wall down to the base, on its right.
      if (edges.count(key(b, a)) == 0) {
        // Same corner order as in ReadTriangles, and to be changed only together with it. For a =
        // 0, b = 1 and n = 4 the wall is 0, 4, 5 and 0, 5, 1; the second runs along the top edge
        // from 1 to 0, against the surface triangle.
        mesh.triangles.push_back({a, a + n, b + n});
        mesh.triangles.push_back({a, b + n, b});
      }
    }
    // The base: the surface's triangle turned over.
    mesh.triangles.push_back({tri[2] + n, tri[1] + n, tri[0] + n});
  }
  mesh.ComputeBounds();
}

}  // namespace tolven::mesh
