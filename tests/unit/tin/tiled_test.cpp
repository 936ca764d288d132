/*
 * Feeds small synthetic grids row by row to TiledSimplifier and examines the tiles its sink
 * receives. The geometric tests join the tiles and hand the result to CheckSurface, or compare
 * neighbours along their common lines. Others compare runs with different thread counts, measure
 * buffer use on a short and a long grid, or stop the input early. The sinks write to plain local
 * variables without a lock, so the tests depend on sink calls not overlapping one another or the
 * code that reads those variables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grids.h"
#include "surface_check.h"
#include "tin/tin.h"

namespace tolven::tin {
namespace {

using testing::Bumpy;
using testing::CheckSurface;
using testing::Grid;
using testing::Hash01;
using testing::Join;
using testing::MakeGrid;
using testing::Noise;
using testing::WithHoles;

std::string Faults(const testing::Check& check) {
  std::string text;
  for (const std::string& fault : check.faults) text += fault + "\n";
  return text;
}

// Pushes the whole grid and returns the tiles in the order the sink got them. PushRow's result is
// not looked at; a caller that cares about an early stop passes status.
std::vector<Tile> RunTiled(const Grid& grid, double bound, int tile_size, int threads,
                           Status* status = nullptr) {
  TiledOptions options;
  options.max_error = bound;
  options.tile_size = tile_size;
  options.threads = threads;
  std::vector<Tile> tiles;
  // The sink holds a reference to tiles, which is declared first so that it outlives the
  // simplifier.
  TiledSimplifier simplifier(grid.rows, grid.columns, options,
                             [&](Tile&& tile) { tiles.push_back(std::move(tile)); });
  for (int r = 0; r < grid.rows; ++r) {
    simplifier.PushRow(std::span<const float>(&grid.heights[std::size_t{0} + r * grid.columns],
                                              static_cast<std::size_t>(grid.columns)));
  }
  // Tiles may still be handed over during Finish, so the vector is complete only after it returns.
  const Status done = simplifier.Finish();
  if (status != nullptr) *status = done;
  return tiles;
}

struct TiledCase {
  const char* name;
  Grid grid;
  double bound;
  int tile_size;
};

// Grids with data at every point. Tile sizes count cells, and neighbours share a line of points:
// 66 points are 65 cells, which 32 splits into 32 + 32 + 1, hence the last tile one cell wide.
std::vector<TiledCase> Cases() {
  return {
      {"hills in 32-point tiles", Bumpy(150, 170, 1), 0.5, 32},
      {"hills in tiles not dividing the grid", Bumpy(131, 97, 2), 1.0, 40},
      {"last tiles one cell wide", Bumpy(66, 66, 3), 0.3, 32},
      {"noise in tiny tiles", Noise(40, 50, 4, 5.0), 1.0, 3},
      {"tiles of one cell", Noise(12, 9, 14, 5.0), 1.0, 1},
      {"ridge across tiles",
       MakeGrid(120, 120, [](int x, int y) { return 300.0 - 4.0 * std::abs(x - 0.6 * y - 20); }),
       0.5, 25},
      {"a plane", MakeGrid(90, 70, [](int x, int y) { return 0.5 * x - 0.25 * y; }), 0.1, 30},
  };
}

// Holes placed against the tile lines: the disc is centred on (50, 50), where four tiles of 25
// meet, and the gap at x == 40 lies on a side between tiles of 20. In the last case columns 20 to
// 40 and rows 0 to 20 are a whole tile including its sides, so its neighbours lose their shared
// line as well.
std::vector<TiledCase> HoleCases() {
  return {
      {"a disc over a tile corner",
       WithHoles(Bumpy(100, 100, 5),
                 [](int x, int y) { return (x - 50) * (x - 50) + (y - 50) * (y - 50) < 150; }),
       0.5, 25},
      {"sea along a coast",
       WithHoles(Bumpy(90, 110, 6), [](int x, int y) { return x > y + 20 + (x % 4); }), 0.5, 30},
      {"no data along a tile side",
       WithHoles(Bumpy(80, 80, 7), [](int x, int y) { return x == 40 && y > 10 && y < 60; }), 0.5,
       20},
      {"scattered points",
       WithHoles(Bumpy(70, 70, 8), [](int x, int y) { return Hash01(x, y, 3) < 0.05; }), 1.0, 16},
      {"a tile without data",
       WithHoles(Bumpy(60, 60, 9), [](int x, int y) { return x >= 20 && x <= 40 && y <= 20; }), 0.5,
       20},
  };
}

// The tiles joined are one sound surface: within the bound everywhere, every cell with data
// covered once, no cell without data, no crack and no T-junction (every edge inside the surface
// has a triangle on either side).
TEST(TiledSimplifierTest, TilesJoinIntoOneSurfaceWithinTheBound) {
  std::vector<TiledCase> cases = Cases();
  for (TiledCase& c : HoleCases()) cases.push_back(std::move(c));
  for (const TiledCase& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      Status status;
      const std::vector<Tile> tiles = RunTiled(c.grid, c.bound, c.tile_size, threads, &status);
      ASSERT_EQ(status, Status::kDone);
      // The tiles must be joined before the check: alone, a tile's inner sides have a triangle on
      // one side only and would be reported as cracks.
      const Mesh joined = Join(tiles, c.grid.columns);
      const testing::Check check = CheckSurface(c.grid, joined, c.bound);
      EXPECT_TRUE(check.faults.empty()) << Faults(check);
      // The mesh's own figure is tested here. CheckSurface has already made sure that it is not
      // below the measured error.
      EXPECT_LE(joined.max_error, c.bound);
    }
  }
}

// Every vertex a tile has on a side it shares is a vertex of the neighbour there too.
TEST(TiledSimplifierTest, SharedSidesHaveTheSameVerticesOnBothSides) {
  for (const TiledCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Tile> tiles = RunTiled(c.grid, c.bound, c.tile_size, 4);
    // Points into tiles, which must not change while the map is in use.
    std::map<std::pair<int, int>, const Tile*> at;
    for (const Tile& tile : tiles) at[{tile.tile_row, tile.tile_column}] = &tile;
    // The vertices of tile on the line column == x (or row == y), between from and to.
    auto on_line = [](const Tile& tile, bool vertical, int line) {
      // A set of positions, because each tile numbers its vertices in its own way and order says
      // nothing about a match.
      std::set<std::pair<int, int>> points;
      for (const Vertex& v : tile.mesh.vertices) {
        if ((vertical ? v.column : v.row) == line) points.insert({v.column, v.row});
      }
      return points;
    };
    int shared = 0;
    for (const Tile& tile : tiles) {
      // Looking only east and south visits each shared side once; four tiles in a square give 4
      // sides. A tile's last column is also the first column of its eastern neighbour, so one line
      // number serves both.
      auto east = at.find({tile.tile_row, tile.tile_column + 1});
      if (east != at.end()) {
        EXPECT_EQ(on_line(tile, true, tile.last_column),
                  on_line(*east->second, true, tile.last_column));
        ++shared;
      }
      auto south = at.find({tile.tile_row + 1, tile.tile_column});
      if (south != at.end()) {
        EXPECT_EQ(on_line(tile, false, tile.last_row),
                  on_line(*south->second, false, tile.last_row));
        ++shared;
      }
    }
    // Without this the test would pass with no side compared at all, for example if only one tile
    // came out.
    EXPECT_GT(shared, 0);
  }
}

// How many threads simplify the tiles changes nothing in what comes out, nor in its order.
TEST(TiledSimplifierTest, ThreadsChangeNothing) {
  const Grid grid = WithHoles(Bumpy(140, 120, 10), [](int x, int y) { return x + 2 * y < 40; });
  const std::vector<Tile> one = RunTiled(grid, 0.4, 30, 1);
  const std::vector<Tile> many = RunTiled(grid, 0.4, 30, 6);
  // Sizes are asserted before the loops index both results by the same i and k.
  ASSERT_EQ(one.size(), many.size());
  for (std::size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].tile_row, many[i].tile_row);
    EXPECT_EQ(one[i].tile_column, many[i].tile_column);
    ASSERT_EQ(one[i].mesh.vertices.size(), many[i].mesh.vertices.size());
    // Triangles hold vertex indices, so equality here, with the positions below, demands the same
    // vertex numbering and not just the same shape.
    ASSERT_EQ(one[i].mesh.triangles, many[i].mesh.triangles);
    for (std::size_t k = 0; k < one[i].mesh.vertices.size(); ++k) {
      EXPECT_EQ(one[i].mesh.vertices[k].column, many[i].mesh.vertices[k].column);
      EXPECT_EQ(one[i].mesh.vertices[k].row, many[i].mesh.vertices[k].row);
    }
  }
}

// The tiles come out while rows still go in, and the rows held do not grow with the grid's
// length: a grid ten times as long holds the same buffers.
TEST(TiledSimplifierTest, MemoryIsBoundedByTheTilesInFlight) {
  struct Case {
    const char* name;
    int threads;
  } cases[] = {{"one thread", 1}, {"four threads", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t peak[2] = {0, 0};
    // Only the number of rows differs between the two runs, so a difference in peak can come only
    // from the grid's length.
    int rows_for[2] = {400, 4000};
    for (int k = 0; k < 2; ++k) {
      const int rows = rows_for[k], columns = 60, tile_size = 16;
      TiledOptions options;
      options.max_error = 0.5;
      options.tile_size = tile_size;
      options.threads = c.threads;
      int tiles = 0;
      int tiles_before_last_row = 0;
      TiledSimplifier simplifier(rows, columns, options, [&](Tile&&) { ++tiles; });
      // One buffer is refilled for every row, so PushRow must not rely on its contents after
      // returning.
      std::vector<float> row(columns);
      for (int r = 0; r < rows; ++r) {
        for (int x = 0; x < columns; ++x) {
          row[x] = static_cast<float>(10.0 * std::sin(0.2 * x) * std::cos(0.15 * r));
        }
        ASSERT_TRUE(simplifier.PushRow(row));
        // Overwritten after each push, so it ends as the number of tiles handed over before Finish
        // is called, including any released by the last row.
        tiles_before_last_row = tiles;
      }
      ASSERT_EQ(simplifier.Finish(), Status::kDone);
      // Cells divided by tile size, rounded up: 400 rows are 399 cells, giving 398 / 16 + 1 = 25
      // tile rows, and 60 columns give 4 tile columns, so 100 tiles.
      const int tile_rows = (rows - 2) / tile_size + 1,
                tile_columns = (columns - 2) / tile_size + 1;
      EXPECT_EQ(tiles, tile_rows * tile_columns);
      EXPECT_GT(tiles_before_last_row, tiles / 2);
      peak[k] = simplifier.peak_buffer_bytes();
      // A few bands of tile_size + 2 rows.
      EXPECT_LE(peak[k], std::size_t{8} * (tile_size + 2) * columns * sizeof(float));
    }
    // Exact equality, since a limit alone would let a slow growth with length pass.
    EXPECT_EQ(peak[0], peak[1]);
  }
}

// A bound so small that no point can be left out gives the full grid's triangulation, tiles or
// not.
TEST(TiledSimplifierTest, TinyBoundKeepsEveryPoint) {
  const Grid grid = Noise(45, 38, 12, 20.0);
  const std::vector<Tile> tiles = RunTiled(grid, 1e-4, 16, 3);
  const Mesh joined = Join(tiles, grid.columns);
  // Join counts points on shared sides once, which is why the total is the grid's 1710 points and
  // not the larger sum over the tiles. The 44 by 37 cells give two triangles each, 3256 in all.
  EXPECT_EQ(joined.vertices.size(), 45u * 38u);
  EXPECT_EQ(joined.triangles.size(), 2u * 44u * 37u);
  for (const Tile& tile : tiles) EXPECT_EQ(tile.mesh.points_left_out, 0u);
  // A bound of zero is fair because each grid point is a vertex, leaving just the checker's own
  // small allowance.
  const testing::Check check = CheckSurface(grid, joined, 0.0);
  EXPECT_TRUE(check.faults.empty()) << Faults(check);
}

// Rows that never came: the tiles they would have finished are not handed over, and Finish says
// the work stopped short.
TEST(TiledSimplifierTest, MissingRowsAreNotFinished) {
  const Grid grid = Bumpy(50, 40, 13);
  TiledOptions options;
  options.tile_size = 16;
  std::vector<Tile> tiles;
  TiledSimplifier simplifier(grid.rows, grid.columns, options,
                             [&](Tile&& tile) { tiles.push_back(std::move(tile)); });
  // Rows 0 to 29 complete the tiles that end at row 16, but not the next ones, which need row 32.
  for (int r = 0; r < 30; ++r) {
    simplifier.PushRow(std::span<const float>(&grid.heights[std::size_t{0} + r * 40], 40));
  }
  // The status is kCancelled although no cancel flag was given: missing input is reported the same
  // way.
  EXPECT_EQ(simplifier.Finish(), Status::kCancelled);
  for (const Tile& tile : tiles) EXPECT_LE(tile.last_row, 29);
}

TEST(TiledSimplifierTest, CancelStopsIt) {
  const Grid grid = Noise(100, 100, 11, 10.0);
  // Declared before the simplifier, which is given its address and must not outlive it.
  std::atomic<bool> cancel{false};
  TiledOptions options;
  options.max_error = 0.01;
  options.tile_size = 20;
  options.threads = 2;
  options.cancel = &cancel;
  TiledSimplifier simplifier(grid.rows, grid.columns, options, [](Tile&&) {});
  bool accepted = true;
  for (int r = 0; r < grid.rows && accepted; ++r) {
    // The flag is raised between two pushes. The refusal may come at row 50 or at a later row, and
    // the loop ends at the first one; if none came by row 99, accepted would stay true and the
    // test would fail.
    if (r == 50) cancel = true;
    accepted =
        simplifier.PushRow(std::span<const float>(&grid.heights[std::size_t{0} + r * 100], 100));
  }
  EXPECT_FALSE(accepted);
  // Finish is still called after a refused row and has to report the stop as well.
  EXPECT_EQ(simplifier.Finish(), Status::kCancelled);
}

}  // namespace
}  // namespace tolven::tin
