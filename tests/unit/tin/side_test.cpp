#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grids.h"
#include "tin/tile_tin.h"

namespace tolven::tin::detail {
namespace {

using testing::Grid;
using testing::MakeGrid;

// The points a side keeps: its ends, the points where the outline of the data meets it, and
// between them the points the bound needs.
TEST(SimplifySideTest, KeepsEndsOutlineAndWhatTheBoundNeeds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<float> heights;  // row 0 of a two-row grid; row 1 the same
    double bound;
    std::vector<int> kept;
    double max_error;
  } cases[] = {
      {"a straight slope", {0, 1, 2, 3, 4, 5, 6, 7}, 0.5, {0, 7}, 0.0},
      {"a bump beyond the bound", {0, 0, 0, 0, 3, 0, 0, 0, 0}, 1.0, {0, 3, 4, 5, 8}, 0.0},
      {"a bump within the bound", {0, 0, 0, 0.8f, 0, 0, 0}, 1.0, {0, 6}, 0.8},
      {"a kink", {0, 1, 2, 3, 4, 3, 2, 1, 0}, 0.1, {0, 4, 8}, 0.0},
      {"no data in the middle", {0, 1, 2, 3, nan, nan, 6, 7, 8}, 0.5, {0, 3, 6, 8}, 0.0},
      {"no data at an end", {nan, nan, 5, 5, 5, 5}, 0.5, {0, 2, 5}, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.heights.size());
    const Grid grid = MakeGrid(2, n, [&](int x, int) { return c.heights[x]; });
    const Side side = SimplifySide(grid.View(), 0, 0, 0, n - 1, c.bound);
    EXPECT_EQ(side.kept, c.kept);
    EXPECT_NEAR(side.max_error, c.max_error, 1e-6);
    // The same line as a column.
    const Grid column = MakeGrid(n, 2, [&](int, int y) { return c.heights[y]; });
    EXPECT_EQ(SimplifySide(column.View(), 0, 1, n - 1, 1, c.bound).kept, c.kept);
  }
}

// A side between two tiles keeps the points where the outline on either side meets it.
TEST(SimplifySideTest, OutlineOnEitherSideIsKept) {
  // Three rows; the side is row 1. No data above it at columns 3-4, below it at column 7.
  Grid grid = MakeGrid(3, 10, [](int, int) { return 1.0; });
  grid.At(0, 3) = grid.At(0, 4) = std::numeric_limits<float>::quiet_NaN();
  grid.At(2, 7) = std::numeric_limits<float>::quiet_NaN();
  const Side side = SimplifySide(grid.View(), 1, 0, 1, 9, 0.5);
  EXPECT_EQ(side.kept, (std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace tolven::tin::detail
