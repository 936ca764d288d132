/*
 * Checks how tile names are cut from paths and put into grid order: rows from north to south, and
 * columns from west to east within a row. The six digits are compared in an order of their own,
 * because plain text order would go wrong where the leading digits change. CompareTileNames is
 * tested alone, and its effect is tested through SelectTiles, which also derives the rows and
 * columns. The paths need not exist, since nothing here opens them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tiles/tile_name.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

// One shared folder for all names, because SelectTiles refuses tiles from several folders.
std::vector<std::string> Paths(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back("/data/tiles/" + name);
  return paths;
}

// Copies the names out as strings, so that they can be compared with a plain list.
std::vector<std::string> GridOrder(const TileSet& tiles) {
  std::vector<std::string> names;
  for (const auto& name : tiles.names) names.emplace_back(name.view());
  return names;
}

// A shorter path is taken whole, and a longer name loses its front: "longer-name.mem" has 15 bytes
// and keeps "r-name.mem".
TEST(TileNameTest, IsTheLastTenBytesOfThePath) {
  EXPECT_EQ(TileName::FromPath("/data/tiles/533945.mem").view(), "533945.mem");
  EXPECT_EQ(TileName::FromPath("a.mem").view(), "a.mem");
  EXPECT_EQ(TileName::FromPath("/x/longer-name.mem").view(), "r-name.mem");
}

TEST(TileOrderTest, FourNeighboursSortIntoGridOrderFromAnyInputOrder) {
  std::vector<std::string> names = {"533935.mem", "533936.mem", "533945.mem", "533946.mem"};
  // next_permutation stops after the last sorted order, so starting from the first one is what
  // makes the loop cover all 24 orders.
  std::sort(names.begin(), names.end());
  do {
    const TileSelection selection = SelectTiles(Paths(names));
    ASSERT_TRUE(selection.accepted) << selection.refusal.text;
    EXPECT_EQ(GridOrder(selection.tiles),
              (std::vector<std::string>{"533945.mem", "533946.mem", "533935.mem", "533936.mem"}));
    EXPECT_EQ(selection.tiles.rows, 2);
    EXPECT_EQ(selection.tiles.columns, 2);
    EXPECT_EQ(selection.tiles.count, 4);
  } while (std::next_permutation(names.begin(), names.end()));
}

// The expected grid_order runs row by row, so it holds rows * columns names.
struct OrderCase {
  const char* name;
  std::vector<std::string> input;
  std::vector<std::string> grid_order;
  int rows;
  int columns;
};

class TileOrderTableTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TileOrderTableTest, OrdersRowsNorthToSouthAndColumnsWestToEast) {
  const OrderCase& c = GetParam();
  const TileSelection selection = SelectTiles(Paths(c.input));
  ASSERT_TRUE(selection.accepted) << selection.refusal.text;
  EXPECT_EQ(GridOrder(selection.tiles), c.grid_order);
  EXPECT_EQ(selection.tiles.rows, c.rows);
  EXPECT_EQ(selection.tiles.columns, c.columns);
}

// In OneWestEastLine all names have 4 as character 4, so they share a row. Character 5 alone would
// put 534040 first (0 before 6 and 7), but characters 2-3 decide earlier, and 39 comes before 40.
// In OneNorthSouthLine 523977 has the highest character 4, yet comes last because 52 lies south of
// 53.
INSTANTIATE_TEST_SUITE_P(
    Cases, TileOrderTableTest,
    ::testing::Values(
        // One west-east line: characters 2-3 first, then character 5, across a major seam.
        OrderCase{"OneWestEastLine",
                  {"534040.mem", "533947.mem", "533946.mem"},
                  {"533946.mem", "533947.mem", "534040.mem"},
                  1,
                  3},
        // One north-south line across the seam of characters 0-1 (523977 lies south of 533907).
        OrderCase{"OneNorthSouthLine",
                  {"523977.mem", "533907.mem", "533917.mem"},
                  {"533917.mem", "533907.mem", "523977.mem"},
                  3,
                  1},
        // Extensions play no part in the order.
        OrderCase{
            "ExtensionsIgnored", {"533946.txt", "533945.dem"}, {"533945.dem", "533946.txt"}, 1, 2},
        OrderCase{
            "ThreeByTwo",
            {"533936.mem", "533925.mem", "533945.mem", "533935.mem", "533946.mem", "533926.mem"},
            {"533945.mem", "533946.mem", "533935.mem", "533936.mem", "533925.mem", "533926.mem"},
            3,
            2}),
    [](const auto& info) { return info.param.name; });

// Characters are counted from 0. A negative result puts the first name earlier in the grid. The
// larger value wins for characters 0-1 and 4, which run north, and the smaller for 2-3 and 5,
// which run east.
TEST(CompareTileNamesTest, DecidesByCharactersZeroOneThenFourThenTwoThreeThenFive) {
  const auto cmp = [](const char* a, const char* b) {
    return CompareTileNames(TileName::FromPath(a), TileName::FromPath(b));
  };
  EXPECT_LT(cmp("543900.mem", "533977.mem"), 0);  // 54 lies north of 53
  EXPECT_LT(cmp("533970.mem", "533907.mem"), 0);  // character 4 before characters 2-3
  EXPECT_LT(cmp("533907.mem", "534000.mem"), 0);  // then west first: 39 before 40
  EXPECT_LT(cmp("533906.mem", "533907.mem"), 0);
  // The extension is not compared, so two files of one mesh tie.
  EXPECT_EQ(cmp("533907.mem", "533907.txt"), 0);
  EXPECT_GT(cmp("534000.mem", "533907.mem"), 0);
  // A row is fixed by characters 0-1 and 4: 533907 and 534007 share 53 and 0, while 533917 has 1
  // as character 4.
  EXPECT_TRUE(InSameTileRow(TileName::FromPath("533907.mem"), TileName::FromPath("534007.mem")));
  EXPECT_FALSE(InSameTileRow(TileName::FromPath("533907.mem"), TileName::FromPath("533917.mem")));
}

}  // namespace
}  // namespace tolven
