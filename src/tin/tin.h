// Error-bounded simplification of a height grid into a triangulated irregular network (TIN).
//
// Greedy insertion on a Delaunay triangulation: every triangle knows its worst grid point (the
// one farthest from the triangle's plane, measured vertically); the worst of all is inserted,
// the triangulation is made Delaunay again by flipping edges, and only the triangles that
// changed are scanned again over the grid. This goes on until no grid point is farther than the
// bound from the surface, or a budget of triangles or points is reached.
//
// Vertices are exact grid points (column, row, height as given). No-data points are never
// triangulated across: a grid cell (the square between four neighbouring points) is part of the
// surface only when all four of its corners hold heights. The outline of the surface is kept
// exactly:
//  - every point that is a corner both of a cell of the surface and of a cell that is not (the
//    edge of a hole, of the data) is a vertex, and every grid edge between a cell of the surface
//    and one that is not is an edge of the triangulation that is never flipped; triangles on the
//    far side of those edges are left out;
//  - a grid simplified whole takes its border points as candidates like any other;
//  - a grid simplified in tiles has each side shared by two tiles simplified once, in one
//    dimension, within the bound (Douglas-Peucker), and the points kept there are vertices of
//    both tiles, so that the tiles join without cracks or T-junctions.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tolven::tin {

// A read-only view of a height grid: rows north to south, columns west to east, each row
// `stride` floats after the one before. A point holds no data when `valid` is given and is 0
// there (same layout as the heights), or else when its height is NaN.
struct HeightView {
  int rows = 0;
  int columns = 0;
  const float* heights = nullptr;
  std::ptrdiff_t stride = 0;
  const std::uint8_t* valid = nullptr;

  float Height(int row, int column) const { return heights[row * stride + column]; }
  bool Valid(int row, int column) const {
    return valid != nullptr ? valid[row * stride + column] != 0
                            : !std::isnan(heights[row * stride + column]);
  }
};

struct Options {
  // The largest vertical distance, in the heights' unit, of any grid point from the surface.
  double max_error = 1.0;
  // Budgets; 0 = none. Simplification stops before a triangle or point more than these.
  std::size_t max_triangles = 0;
  std::size_t max_points = 0;
  // When set and true, simplification stops at the next insertion.
  const std::atomic<bool>* cancel = nullptr;
};

struct Vertex {
  std::int32_t column = 0;
  std::int32_t row = 0;
  float height = 0.0f;
};

struct Mesh {
  std::vector<Vertex> vertices;
  // Indices into vertices, counter-clockwise seen from above (north up, east to the right):
  // in grid terms, columns to the right and rows downwards, they turn clockwise.
  std::vector<std::array<std::uint32_t, 3>> triangles;
  // The largest vertical distance of a grid point of the surface from the simplified surface.
  double max_error = 0.0;
  // The grid points of the surface (corners of its cells) that are not vertices: 0 when the
  // bound let nothing be left out, and the mesh is the full grid's triangulation. (A tile counts
  // the points on its sides too, so tiles' counts add up to 0 only when none left any out.)
  std::size_t points_left_out = 0;
};

enum class Status {
  kDone,
  kTrianglesBudgetTooSmall,  // smallest_budget: the fewest triangles the outline needs
  kPointsBudgetTooSmall,     // smallest_budget: the fewest points the outline needs
  kCancelled,
};

struct Result {
  Status status = Status::kDone;
  Mesh mesh;
  std::size_t smallest_budget = 0;
  // For a refusal: what is wrong, in a sentence naming the smallest possible budget.
  std::string message;
};

// Simplifies the whole grid at once (one tile): the budgets apply to the whole surface. Holds the
// grid's triangulation (about 150 bytes a vertex kept, with the mesh) besides the grid; for grids
// of fewer than 2^31 points (larger ones go in tiles).
Result Simplify(const HeightView& grid, const Options& options);

struct TiledOptions {
  double max_error = 1.0;
  // Points along a tile's side, less one: neighbouring tiles share their border points. Smaller
  // tiles are faster (a tile's triangulation stays in the processor's caches) but fix more
  // points on their sides: 64 to 256 come within about a percent of the whole grid's triangles.
  // 0: SuggestedTileSize.
  int tile_size = 0;
  // Tiles simplified at once (worker threads); 1 or less: one after the other on the caller's
  // thread.
  int threads = 1;
  const std::atomic<bool>* cancel = nullptr;
};

// 128 points when that gives each thread at least eight tiles of the grid, else 64, so that the
// threads share unequal tiles evenly. Smaller tiles are faster on one thread too (64: about 15 %
// faster than 128, with up to 1 % more triangles).
int SuggestedTileSize(int rows, int columns, int threads);

// One tile of a tiled simplification. Its vertices are in the grid's columns and rows; the
// points on its border are the same, and in the same places, as those of its neighbours.
struct Tile {
  int tile_row = 0;
  int tile_column = 0;
  int first_row = 0;  // the grid rows and columns it covers, both ends included
  int last_row = 0;
  int first_column = 0;
  int last_column = 0;
  Mesh mesh;
};

// Simplifies a grid read row by row into tiles, several at once, and hands the tiles over in
// order (band after band of tiles, west to east), on the thread that pushes the rows.
//
// Memory: the rows of the bands of tiles in flight (at most a few bands of tile_size + 2 rows)
// and, for each tile being simplified, its own triangulation, which depends on the tile size and
// not on the grid. The caller decides how many tiles run at once (threads).
class TiledSimplifier {
 public:
  using Sink = std::function<void(Tile&&)>;

  TiledSimplifier(int rows, int columns, const TiledOptions& options, Sink sink);
  // Waits for the tiles being simplified (quickly once cancel is set); hands none over.
  ~TiledSimplifier();
  TiledSimplifier(const TiledSimplifier&) = delete;
  TiledSimplifier& operator=(const TiledSimplifier&) = delete;

  // The next row, north to south: columns heights, and optionally as many validity flags (0 = no
  // data; without them a NaN height is no data). May wait for tiles to finish, and hand over
  // tiles that did. Returns false once cancelled.
  bool PushRow(std::span<const float> heights, std::span<const std::uint8_t> valid = {});

  // After the last row: waits for the remaining tiles and hands them over. kDone, or kCancelled
  // (also when rows are missing: the tiles they would have finished are not handed over).
  Status Finish();

  // The largest vertical error over the tiles handed over so far.
  double max_error() const;
  // The most bytes of row buffers held at once (bands in flight).
  std::size_t peak_buffer_bytes() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolven::tin
