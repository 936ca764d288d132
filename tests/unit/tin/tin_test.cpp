/*
 * Builds small height grids from formulas, bumps and noise, runs Simplify on them and judges the
 * mesh that comes back. Where a surface is expected, the status is usually asserted first and
 * CheckSurface then compares the mesh with the grid it came from. Triangle and vertex counts are
 * held against numbers worked out from the grid's size, its holes or its outline. Where a budget
 * and not the bound ends the work, the mesh is checked against the error it reports itself, which
 * tests that figure too. Grids are made with rows before columns, but the functions that fill them
 * take x, the column, first.
 */
#include "tin/tin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grids.h"
#include "surface_check.h"

namespace tolven::tin {
namespace {

using testing::Bumpy;
using testing::CheckSurface;
using testing::Grid;
using testing::Hash01;
using testing::MakeGrid;
using testing::Noise;
using testing::WithHoles;

// One fault per line, for the message of a failed expectation; empty when the check found none.
std::string Faults(const testing::Check& check) {
  std::string text;
  for (const std::string& fault : check.faults) text += fault + "\n";
  return text;
}

// Vertices are compared by grid position, not by height, so a match means that very grid point was
// kept.
bool HasVertex(const Mesh& mesh, int column, int row) {
  return std::any_of(mesh.vertices.begin(), mesh.vertices.end(),
                     [&](const Vertex& v) { return v.column == column && v.row == row; });
}

// Sets the error bound alone and leaves the other options at their defaults; tests of budgets,
// flags and cancelling fill in Options themselves.
Result SimplifyAt(const Grid& grid, double bound) {
  Options options;
  options.max_error = bound;
  return Simplify(grid.View(), options);
}

// A plane needs only its rectangle's four corners, whatever its size and slope.
TEST(SimplifyTest, PlaneIsTwoTriangles) {
  struct Case {
    const char* name;
    int rows, columns;
    double a, b, c;
  } cases[] = {
      {"one cell", 2, 2, 1.0, 2.0, 3.0},
      {"flat", 9, 13, 0.0, 0.0, 42.0},
      {"steep slope", 40, 25, 12.5, -7.25, 1000.0},
      {"long thin strip", 3, 200, 0.3, 0.1, -5.0},
      {"square", 64, 64, -0.02, 0.5, 250.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Grid grid =
        MakeGrid(c.rows, c.columns, [&](int x, int y) { return c.a * x + c.b * y + c.c; });
    // Slopes such as 0.3 have no exact binary value, so the stored heights are off the plane by
    // tiny rounding errors. A bound of 0.01 is far above those, and no extra vertex is needed to
    // follow them.
    const Result result = SimplifyAt(grid, 0.01);
    ASSERT_EQ(result.status, Status::kDone);
    EXPECT_EQ(result.mesh.triangles.size(), 2u);
    EXPECT_EQ(result.mesh.vertices.size(), 4u);
    // All points but the corners are left out: 9 by 13 gives 117 - 4 = 113, and the single cell
    // gives 0.
    EXPECT_EQ(result.mesh.points_left_out, static_cast<std::size_t>(c.rows * c.columns - 4));
    const testing::Check check = CheckSurface(grid, result.mesh, 0.01);
    EXPECT_TRUE(check.faults.empty()) << Faults(check);
  }
}

// A single spike on flat ground is a vertex of its own, wherever it stands.
TEST(SimplifyTest, SpikeGetsItsOwnVertex) {
  struct Case {
    const char* name;
    int x, y;
    // Each height must differ from the ground by more than the bound of 1.0 used below; the
    // smallest here is the pit's 2.5.
    double height;
  } cases[] = {
      {"in the middle", 10, 8, 25.0},   {"next to a corner", 1, 1, 3.0},
      {"on the top border", 7, 0, 5.0}, {"on the right border", 20, 11, -4.0},
      {"a pit", 5, 12, -2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Grid grid =
        MakeGrid(17, 21, [&](int x, int y) { return x == c.x && y == c.y ? c.height : 0.0; });
    const Result result = SimplifyAt(grid, 1.0);
    ASSERT_EQ(result.status, Status::kDone);
    // All other points are 0, so a surface without this vertex would be 0 here too and miss the
    // height by more than the bound.
    EXPECT_TRUE(HasVertex(result.mesh, c.x, c.y));
    const testing::Check check = CheckSurface(grid, result.mesh, 1.0);
    EXPECT_TRUE(check.faults.empty()) << Faults(check);
  }
}

// Every grid point lies within the bound of the simplified surface, and the triangles cover the
// cells with data exactly.
TEST(SimplifyTest, BoundHoldsAtEveryPoint) {
  struct Case {
    const char* name;
    Grid grid;
    // The bounds suit the shapes: the terraces rise in steps of 1, so 0.25 does not let a step be
    // smoothed away, and the ridge has a crease that runs slantwise across the cells.
    double bound;
  } cases[] = {
      {"hills at 0.5 m", Bumpy(60, 80, 1), 0.5},
      {"hills at 2 m", Bumpy(101, 67, 2), 2.0},
      {"hills at 1 cm", Bumpy(30, 30, 3), 0.01},
      {"noise of 10 m at 3 m", Noise(50, 45, 4, 10.0), 3.0},
      {"terraces", MakeGrid(70, 50, [](int x, int y) { return std::floor((x + 0.7 * y) / 9.0); }),
       0.25},
      {"ridge",
       MakeGrid(55, 90, [](int x, int y) { return 300.0 - 4.0 * std::abs(x - 0.6 * y - 20); }),
       0.5},
      {"one row of cells", Bumpy(2, 120, 5, 2.0), 0.2},
      {"one column of cells", Bumpy(90, 2, 6, 2.0), 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = SimplifyAt(c.grid, c.bound);
    ASSERT_EQ(result.status, Status::kDone);
    const testing::Check check = CheckSurface(c.grid, result.mesh, c.bound);
    EXPECT_TRUE(check.faults.empty()) << Faults(check);
    // The error the mesh reports must keep the bound as well, since the budget tests rely on that
    // figure.
    EXPECT_LE(result.mesh.max_error, c.bound);
    // Simplified: fewer triangles than the full grid's.
    EXPECT_LT(result.mesh.triangles.size(), 2u * (c.grid.rows - 1) * (c.grid.columns - 1));
  }
}

// No triangle crosses a point without data: holes stay holes, their outline is kept exactly.
TEST(SimplifyTest, HolesStayHoles) {
  struct Case {
    const char* name;
    // True where the point loses its height.
    std::function<bool(int x, int y)> hole;
  } cases[] = {
      {"one point", [](int x, int y) { return x == 20 && y == 15; }},
      {"one point next to the border", [](int x, int y) { return x == 1 && y == 15; }},
      {"a disc", [](int x, int y) { return (x - 25) * (x - 25) + (y - 20) * (y - 20) < 80; }},
      {"touching the border", [](int x, int y) { return x < 12 && y > 8 && y < 30; }},
      {"a corner cut off", [](int x, int y) { return x + y < 15; }},
      {"two areas touching at a corner", [](int x, int y) { return (x < 20) != (y < 18); }},
      {"scattered points", [](int x, int y) { return Hash01(x, y, 9) < 0.08; }},
      {"a third of the points scattered", [](int x, int y) { return Hash01(x, y, 10) < 0.33; }},
      {"sea along a diagonal coast", [](int x, int y) { return x > y + 10 + (x % 3); }},
      {"nothing but a strip", [](int, int y) { return y < 17 || y > 19; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Grid grid = WithHoles(Bumpy(40, 50, 11), c.hole);
    // The loose bound matters as much as the tight one: few inner points are needed then, yet the
    // outline of the holes must not be simplified with them.
    for (double bound : {0.3, 5.0}) {
      const Result result = SimplifyAt(grid, bound);
      ASSERT_EQ(result.status, Status::kDone);
      const testing::Check check = CheckSurface(grid, result.mesh, bound);
      EXPECT_TRUE(check.faults.empty()) << "bound " << bound << "\n" << Faults(check);
      // Every point of the surface is a vertex or left out.
      std::size_t surface_points = 0;
      for (int y = 0; y < grid.rows; ++y) {
        for (int x = 0; x < grid.columns; ++x) {
          // A point belongs to the surface only if a cell around it has heights at all four
          // corners; having a height itself is not enough. With the one hole at (1, 15), the
          // border point (0, 15) loses both its cells, so 2000 - 2 = 1998 points count. The strip
          // keeps rows 17 to 19, which gives 3 * 50 = 150.
          bool corner = false;
          // The up to four cells that share the point start at column x - 1 or x and row y - 1 or
          // y.
          for (int dy = -1; dy <= 0; ++dy) {
            for (int dx = -1; dx <= 0; ++dx) {
              const int cx = x + dx, cy = y + dy;
              // Border points have fewer cells; this also keeps At within the grid for the far
              // corners at cx + 1 and cy + 1.
              if (cx < 0 || cy < 0 || cx + 1 >= grid.columns || cy + 1 >= grid.rows) continue;
              corner |= !std::isnan(grid.At(cy, cx)) && !std::isnan(grid.At(cy, cx + 1)) &&
                        !std::isnan(grid.At(cy + 1, cx)) && !std::isnan(grid.At(cy + 1, cx + 1));
            }
          }
          // Adds 0 or 1, so a point shared by several whole cells is counted once.
          surface_points += corner;
        }
      }
      EXPECT_EQ(result.mesh.vertices.size() + result.mesh.points_left_out, surface_points);
    }
  }
}

// Validity flags mark no data as NaN heights do.
TEST(SimplifyTest, ValidityFlagsAreNoDataToo) {
  // Removes columns 19 to 29 of rows 0 to 8, which is 99 points at a corner of the grid.
  const Grid with_nan = WithHoles(Bumpy(30, 30, 12), [](int x, int y) { return x > 18 && y < 9; });
  std::vector<float> heights = with_nan.heights;
  std::vector<std::uint8_t> valid(heights.size());
  for (std::size_t i = 0; i < heights.size(); ++i) {
    valid[i] = !std::isnan(heights[i]);
    // The NaN is replaced by an ordinary number, so the flag is the one sign left that the point
    // has no data. Were the flags ignored, the surface would plunge to -9999 here.
    if (!valid[i]) heights[i] = -9999.0f;
  }
  Options options;
  options.max_error = 0.5;
  // The view holds pointers into heights and valid, so both vectors must outlive the call.
  const Result flags = Simplify(HeightView{30, 30, heights.data(), 30, valid.data()}, options);
  const Result nan = Simplify(with_nan.View(), options);
  ASSERT_EQ(flags.status, Status::kDone);
  ASSERT_EQ(flags.mesh.triangles.size(), nan.mesh.triangles.size());
  // Checked against the grid with NaN, because the heights passed in no longer show where the hole
  // is.
  const testing::Check check = CheckSurface(with_nan, flags.mesh, 0.5);
  EXPECT_TRUE(check.faults.empty()) << Faults(check);
}

// Having no surface is a success, not an error. A cell needs four corners with data: the
// checkerboard takes two from every cell, and a single row or column of points has no cells
// although its heights are present.
TEST(SimplifyTest, NoDataAnywhereIsAnEmptySurface) {
  struct Case {
    const char* name;
    Grid grid;
  } cases[] = {
      {"all without data", WithHoles(Bumpy(10, 10, 1), [](int, int) { return true; })},
      {"checkerboard: no whole cell",
       WithHoles(Bumpy(10, 10, 1), [](int x, int y) { return (x + y) % 2; })},
      {"one row", Bumpy(1, 10, 1)},
      {"one column", Bumpy(10, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result result = SimplifyAt(c.grid, 1.0);
    EXPECT_EQ(result.status, Status::kDone);
    EXPECT_TRUE(result.mesh.triangles.empty());
  }
}

// A bound so small that no point can be left out gives the full grid's triangulation.
TEST(SimplifyTest, TinyBoundKeepsEveryPoint) {
  const Grid grid = Noise(23, 17, 5, 50.0);
  const Result result = SimplifyAt(grid, 1e-4);
  ASSERT_EQ(result.status, Status::kDone);
  EXPECT_EQ(result.mesh.vertices.size(), 23u * 17u);
  // Two triangles for each of the 22 * 16 = 352 cells, 704 in all.
  EXPECT_EQ(result.mesh.triangles.size(), 2u * 22u * 16u);
  EXPECT_EQ(result.mesh.max_error, 0.0);
  EXPECT_EQ(result.mesh.points_left_out, 0u);
  // With every point a vertex nothing is interpolated, so the check can demand an error of exactly
  // 0 and not just the bound.
  const testing::Check check = CheckSurface(grid, result.mesh, 0.0);
  EXPECT_TRUE(check.faults.empty()) << Faults(check);
}

// The outline needs a number of triangles and points whatever the bound: a smaller budget is
// refused naming that number; that budget itself is met.
TEST(SimplifyTest, BudgetBelowTheOutlineIsRefusedNamingTheSmallest) {
  const Grid grid = WithHoles(Bumpy(40, 40, 13), [](int x, int y) {
    return (x - 20) * (x - 20) + (y - 22) * (y - 22) < 40;
  });
  const Result loose = SimplifyAt(grid, 1e9);  // the outline alone
  ASSERT_EQ(loose.status, Status::kDone);
  const std::size_t triangles = loose.mesh.triangles.size();
  const std::size_t points = loose.mesh.vertices.size();
  // The hole must cost more than the two triangles of a plain rectangle; otherwise the budget of
  // one triangle would be the same case as one too few.
  ASSERT_GT(triangles, 2u);

  struct Case {
    const char* name;
    // 0 sets no limit, so each case tests one budget alone.
    std::size_t max_triangles, max_points;
    Status status;
    // Compared for refused budgets only; the cases that succeed leave it at 0.
    std::size_t smallest;
  } cases[] = {
      {"one triangle too few", triangles - 1, 0, Status::kTrianglesBudgetTooSmall, triangles},
      {"one point too few", 0, points - 1, Status::kPointsBudgetTooSmall, points},
      {"a budget of one triangle", 1, 0, Status::kTrianglesBudgetTooSmall, triangles},
      {"exactly the outline's triangles", triangles, 0, Status::kDone, 0},
      {"exactly the outline's points", 0, points, Status::kDone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    // Tight enough that the outline alone does not reach it, so the budget is what stops the work.
    options.max_error = 0.1;
    options.max_triangles = c.max_triangles;
    options.max_points = c.max_points;
    const Result result = Simplify(grid.View(), options);
    EXPECT_EQ(result.status, c.status);
    if (c.status != Status::kDone) {
      EXPECT_EQ(result.smallest_budget, c.smallest);
      EXPECT_NE(result.message.find(std::to_string(c.smallest)), std::string::npos)
          << result.message;
      EXPECT_TRUE(result.mesh.triangles.empty());
    } else {
      if (c.max_triangles != 0) {
        // Equality, not just a limit: the outline cannot do with fewer, and the budget allows no
        // more.
        EXPECT_EQ(result.mesh.triangles.size(), c.max_triangles);
      }
      if (c.max_points != 0) {
        EXPECT_EQ(result.mesh.vertices.size(), c.max_points);
      }
      // Not within 0.1 m, but sound, and saying how far it is.
      const testing::Check check = CheckSurface(grid, result.mesh, result.mesh.max_error);
      EXPECT_TRUE(check.faults.empty()) << Faults(check);
      EXPECT_GT(result.mesh.max_error, 0.1);
    }
  }
}

// Within a budget the worst points go in first: the error reached falls as the budget grows,
// and the budget is never passed.
TEST(SimplifyTest, BudgetsStopTheWorstFirst) {
  const Grid grid = Bumpy(64, 64, 14);
  double previous = 1e9;
  // All of these stay below the full grid's 2 * 63 * 63 = 7938 triangles.
  for (std::size_t budget : {50u, 200u, 800u, 3000u}) {
    SCOPED_TRACE(budget);
    Options options;
    options.max_error = 0.01;
    options.max_triangles = budget;
    const Result result = Simplify(grid.View(), options);
    ASSERT_EQ(result.status, Status::kDone);
    EXPECT_LE(result.mesh.triangles.size(), budget);
    // A point inside the surface adds two triangles, so a last single one may go unused. The test
    // accepts up to two short, such as 48 to 50 for a budget of 50.
    EXPECT_GE(result.mesh.triangles.size() + 2, budget);
    const testing::Check check = CheckSurface(grid, result.mesh, result.mesh.max_error);
    EXPECT_TRUE(check.faults.empty()) << Faults(check);
    // Strictly smaller each time; the start value of 1e9 lets the first budget pass.
    EXPECT_LT(result.mesh.max_error, previous);
    previous = result.mesh.max_error;
  }
}

TEST(SimplifyTest, CancelStopsIt) {
  const Grid grid = Noise(200, 200, 15, 10.0);
  // Set before the call, so the outcome depends neither on a second thread nor on timing.
  std::atomic<bool> cancel{true};
  Options options;
  options.max_error = 0.01;
  options.cancel = &cancel;
  EXPECT_EQ(Simplify(grid.View(), options).status, Status::kCancelled);
}

}  // namespace
}  // namespace tolven::tin
