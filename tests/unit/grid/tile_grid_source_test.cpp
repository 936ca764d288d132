#include "grid/tile_grid_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_messages.h"

namespace tolven::grid {
namespace {

using testing::TempDir;

// Tile t's field k of line l in 0.1 m units encodes where it came from: t, l and k.
std::string OriginField(int tile, int line, int k) {
  char text[16];
  std::snprintf(text, sizeof text, "%5d", tile * 10000 + (line % 100) * 100 + k % 100);
  return text;
}

class TileGridSourceTest : public ::testing::Test {
 protected:
  std::vector<std::string> WriteTiles(const std::vector<std::string>& codes) {
    std::vector<std::string> paths;
    for (std::size_t t = 0; t < codes.size(); ++t) {
      const int tile = static_cast<int>(t) + 1;
      paths.push_back(dir_.Write(codes[t] + ".mem",
                                 testing::TileFileBytes(codes[t], "x", [tile](int line, int k) {
                                   return OriginField(tile, line, k);
                                 })));
    }
    return paths;
  }
  TileGridSource Source(const std::vector<std::string>& paths, TileGridOptions options,
                        bool fill_missing = false) {
    TileLayoutSelection selection = SelectTileLayout(paths, fill_missing);
    EXPECT_TRUE(selection.accepted) << selection.refusal.text;
    return TileGridSource(std::move(selection.layout), options);
  }
  static std::vector<std::vector<double>> AllRows(
      ElevationGridSource& source, std::vector<std::vector<PointKind>>* kinds = nullptr) {
    const GridGeometry& g = source.geometry();
    std::vector<std::vector<double>> rows;
    std::vector<double> heights(static_cast<std::size_t>(g.columns));
    std::vector<PointKind> row_kinds(static_cast<std::size_t>(g.columns));
    while (source.ReadRow(heights, row_kinds)) {
      rows.push_back(heights);
      if (kinds != nullptr) kinds->push_back(row_kinds);
    }
    return rows;
  }
  TempDir dir_;
};

// GDAL's JDEM driver reads 533945 as origin (139.625 E, 35.75 N) with pixels of 0.000625 by
// 0.000416667 degrees; our points are the centres of those pixels.
TEST_F(TileGridSourceTest, GeometryIsTheCellCentresOfTheMeshAtEachDensity) {
  const auto paths = WriteTiles({"533945"});
  struct Case {
    Density density;
    int points;
    double step;
  };
  for (const Case& c : {Case{Density::kEveryPoint, 200, 1}, Case{Density::kEverySecond, 100, 2},
                        Case{Density::kEveryFourth, 50, 4}}) {
    TileGridSource source = Source(paths, {.density = c.density});
    const GridGeometry& g = source.geometry();
    EXPECT_EQ(g.rows, c.points);
    EXPECT_EQ(g.columns, c.points);
    EXPECT_NEAR(g.north_lat, 35.75 - 0.000416666666667 / 2, 1e-12);
    EXPECT_NEAR(g.west_lon, 139.625 + 0.000625 / 2, 1e-12);
    EXPECT_NEAR(g.lat_step, c.step * 0.000416666666667, 1e-12);
    EXPECT_NEAR(g.lon_step, c.step * 0.000625, 1e-12);
    EXPECT_EQ(g.datum, Datum::kTokyo);
  }
}

TEST_F(TileGridSourceTest, JoinsTileRowsWestToEastAndTileRowsNorthToSouth) {
  // Grid order: 533945 (north-west), 533946, 533935, 533936; tiles numbered 1 to 4 as given.
  const auto paths = WriteTiles({"533935", "533936", "533945", "533946"});
  TileGridSource source = Source(paths, {.elevation = ElevationRule::kExact});
  const auto rows = AllRows(source);
  ASSERT_EQ(rows.size(), 400u);
  ASSERT_EQ(rows[0].size(), 400u);
  struct Case {
    int row, column, tile, line, k;
  };
  for (const Case& c :
       {Case{0, 0, 3, 0, 0}, Case{0, 199, 3, 0, 199}, Case{0, 200, 4, 0, 0},
        Case{199, 399, 4, 199, 199}, Case{200, 0, 1, 0, 0}, Case{399, 250, 2, 199, 50}}) {
    const double expected = (c.tile * 10000 + (c.line % 100) * 100 + c.k % 100) / 10.0;
    EXPECT_EQ(rows[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.column)], expected)
        << "row " << c.row << " column " << c.column;
  }
  EXPECT_NEAR(source.geometry().north_lat, 35.75 - 0.000416666666667 / 2, 1e-12);
}

TEST_F(TileGridSourceTest, DensitySamplesEveryStepthLineAndField) {
  const auto paths = WriteTiles({"533945", "533946"});
  TileGridSource source =
      Source(paths, {.density = Density::kEveryFourth, .elevation = ElevationRule::kExact});
  const auto rows = AllRows(source);
  ASSERT_EQ(rows.size(), 50u);
  ASSERT_EQ(rows[0].size(), 100u);
  // Row 3 is data line 12; column 51 is field 204 of the joined line: field 4 of the east tile.
  EXPECT_EQ(rows[3][51], (2 * 10000 + 12 * 100 + 4) / 10.0);
  EXPECT_EQ(rows[49][49], (1 * 10000 + 96 * 100 + 96) / 10.0);
}

TEST_F(TileGridSourceTest, ElevationRules) {
  struct Case {
    const char* field;
    double four_characters, exact;
  };
  const Case cases[] = {
      {"  123", 12.0, 12.3},    {"12345", 1234.0, 1234.5}, {" -012", -1.0, -1.2},
      {"    0", 0.0, 0.0},      {"  1x2", 1.0, 0.1},       {" 0999", 99.0, 99.9},
      {"9999 ", 9999.0, 999.9}, {"1 234", 1.0, 0.1},       {"   -5", 0.0, -0.5},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Write(
        "533945.mem",
        testing::TileFileBytes("533945", "x", [&](int, int) { return std::string(c.field); }));
    for (ElevationRule rule : {ElevationRule::kFourCharacters, ElevationRule::kExact}) {
      TileGridSource source = Source({path}, {.elevation = rule});
      std::vector<double> heights(200);
      std::vector<PointKind> kinds(200);
      ASSERT_TRUE(source.ReadRow(heights, kinds));
      EXPECT_EQ(heights[0], rule == ElevationRule::kExact ? c.exact : c.four_characters)
          << "field '" << c.field << "'";
      EXPECT_EQ(kinds[0], PointKind::kLand);
    }
  }
}

// Fields are read several at a time where they are all plain digits: a field in another form
// reads the same wherever it stands among plain ones, in the rows and in the height range, and
// leaves its neighbours' heights as they are. Line l holds the field under test at column l % 9
// (every place in a group of four and the first of the next), the other columns "  100".
TEST_F(TileGridSourceTest, AFieldReadsTheSameWhereverItStandsAmongPlainOnes) {
  struct Case {
    const char* field;
    double height;
    PointKind kind;
  };
  const Case cases[] = {
      {"-9999", -999.0, PointKind::kSea},  {" -012", -1.0, PointKind::kLand},
      {"  1x2", 1.0, PointKind::kLand},    {"1 234", 1.0, PointKind::kLand},
      {"     ", 0.0, PointKind::kLand},    {"   -5", 0.0, PointKind::kLand},
      {" 12 3", 12.0, PointKind::kLand},   {"12.3 ", 12.3, PointKind::kLand},
      {"18550", 1855.0, PointKind::kLand}, {"    7", 0.0, PointKind::kLand},
      {"   70", 7.0, PointKind::kLand},    {"  /00", 0.0, PointKind::kLand},
      {"  :00", 0.0, PointKind::kLand},
  };
  for (const Case& c : cases) {
    const std::string path =
        dir_.Write("533945.mem", testing::TileFileBytes("533945", "x", [&](int line, int k) {
                     return std::string(k == line % 9 ? c.field : "  100");
                   }));
    TileGridSource source = Source({path}, {});
    double lowest = 0, highest = 0;  // read first, over every line, by the same rules
    ASSERT_TRUE(source.HeightRange(&lowest, &highest));
    EXPECT_EQ(lowest, std::min(c.height, 10.0)) << c.field;
    EXPECT_EQ(highest, std::max(c.height, 10.0)) << c.field;
    std::vector<double> heights(200);
    std::vector<PointKind> kinds(200);
    for (int line = 0; line < 9; ++line) {
      ASSERT_TRUE(source.ReadRow(heights, kinds));
      for (int k = 0; k < 12; ++k) {
        const bool tested = k == line;
        EXPECT_EQ(heights[k], tested ? c.height : 10.0)
            << "field '" << c.field << "' at " << line << ", column " << k;
        EXPECT_EQ(kinds[k], tested ? c.kind : PointKind::kLand) << c.field << " column " << k;
      }
    }
  }
}

// A line that ends inside its last field: that field is read from the bytes there are, as the DXF
// writers read it, not as a missing field.
TEST_F(TileGridSourceTest, AFieldCutShortByTheLineEndIsReadFromWhatIsThere) {
  std::string bytes = testing::TileHeaderLine("533945", "x") + "\r\n";
  std::string line;
  for (int k = 0; k < 199; ++k) line += "  100";
  line += "12";  // 997 bytes: the RowLine is the whole line, its value 199 two bytes long
  for (int l = 0; l < 200; ++l) bytes += line + "\r\n";
  const std::string path = dir_.Write("533945.mem", bytes);
  TileGridSource source = Source({path}, {});
  std::vector<double> heights(200);
  std::vector<PointKind> kinds(200);
  ASSERT_TRUE(source.ReadRow(heights, kinds));
  EXPECT_EQ(heights[0], 10.0);
  EXPECT_EQ(heights[199], 12.0);
  EXPECT_EQ(kinds[199], PointKind::kLand);
}

TEST_F(TileGridSourceTest, SeaPointsTakeTheSeaValueByTheDxfRule) {
  const std::string path =
      dir_.Write("503366.mem", testing::TileFileBytes("503366", "x", [](int, int k) {
                   return k < 100 ? std::string("-9999") : testing::ElevationField(7);
                 }));
  struct Case {
    const char* sea;
    double height;
  };
  for (const Case& c :
       {Case{"-9999", -999.0}, Case{"0", 0.0}, Case{"", 0.0}, Case{"-12345", -123.0}}) {
    TileGridSource source = Source({path}, {.sea_value = c.sea});
    std::vector<double> heights(200);
    std::vector<PointKind> kinds(200);
    ASSERT_TRUE(source.ReadRow(heights, kinds));
    EXPECT_EQ(kinds[99], PointKind::kSea);
    EXPECT_EQ(heights[99], c.height) << "sea '" << c.sea << "'";
    EXPECT_EQ(kinds[100], PointKind::kLand);
    EXPECT_EQ(heights[100], 7.0);
  }
}

TEST_F(TileGridSourceTest, FillMissingReadsAbsentTilesAsSea) {
  const auto paths = WriteTiles({"533945", "533946", "533936"});  // 533935 is missing
  EXPECT_FALSE(SelectTileLayout(paths, false).accepted);
  TileLayoutSelection selection = SelectTileLayout(paths, true);
  ASSERT_TRUE(selection.accepted);
  EXPECT_EQ(selection.layout.missing(), 1);
  TileGridSource source(std::move(selection.layout), {.elevation = ElevationRule::kExact});
  std::vector<std::vector<PointKind>> kinds;
  const auto rows = AllRows(source, &kinds);
  ASSERT_EQ(rows.size(), 400u);
  EXPECT_EQ(kinds[300][100], PointKind::kSea);  // south-west: the missing tile
  EXPECT_EQ(rows[300][100], -999.0);
  EXPECT_EQ(kinds[300][300], PointKind::kLand);
  EXPECT_EQ(rows[300][300], (3 * 10000 + 0 * 100 + 0) / 10.0);
  EXPECT_EQ(rows[0][200], (2 * 10000) / 10.0);
}

TEST_F(TileGridSourceTest, FillMissingStillRefusesDuplicatesAndBadNames) {
  const auto paths = WriteTiles({"533945"});
  const std::string copy = (dir_.path() / "sub").string();
  std::filesystem::create_directory(copy);
  std::filesystem::copy_file(paths[0], copy + "/533945.mem");
  TileLayoutSelection twice = SelectTileLayout({paths[0], copy + "/533945.mem"}, true);
  EXPECT_FALSE(twice.accepted);
  EXPECT_EQ(twice.refusal.text, std::string(tile_messages::kDuplicateMesh) + "533945");
  const std::string odd = dir_.Write(
      "terrain.mem",
      testing::TileFileBytes("533945", "x", [](int, int) { return std::string("  100"); }));
  EXPECT_FALSE(SelectTileLayout({odd}, true).accepted);
  EXPECT_FALSE(SelectTileLayout({odd}, false).accepted);  // a grid needs a mesh code
}

TEST_F(TileGridSourceTest, HeightRangeIsThatOfTheRowsAndLeavesThemUnread) {
  // Tile 1 holds the lowest field of all at line 7, field 13 (read at density 1/1 only); tile 2
  // has sea, which counts at its sea height; 533936 is missing and reads as sea too.
  const auto paths = WriteTiles({"533945", "533946", "533935"});
  const std::string low =
      dir_.Write("533945.mem", testing::TileFileBytes("533945", "x", [](int l, int k) {
                   return l == 7 && k == 13 ? std::string("  -55") : testing::ElevationField(l + k);
                 }));
  const std::string sea =
      dir_.Write("533946.mem", testing::TileFileBytes("533946", "x", [](int l, int k) {
                   return k > 150 ? std::string("-9999") : OriginField(2, l, k);
                 }));
  struct Case {
    Density density;
    ElevationRule rule;
    std::string sea_value;
  };
  for (const Case& c : {Case{Density::kEveryPoint, ElevationRule::kExact, "-9999"},
                        Case{Density::kEveryPoint, ElevationRule::kFourCharacters, "-30"},
                        Case{Density::kEveryFourth, ElevationRule::kExact, "0"}}) {
    TileGridSource source =
        Source(paths, {.density = c.density, .sea_value = c.sea_value, .elevation = c.rule}, true);
    double lowest = 0, highest = 0;
    ASSERT_TRUE(source.HeightRange(&lowest, &highest));
    const auto rows = AllRows(source);  // still from row 0
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(source.geometry().rows));
    double low_rows = rows[0][0], high_rows = rows[0][0];
    for (const auto& row : rows) {
      for (double h : row) low_rows = std::min(low_rows, h), high_rows = std::max(high_rows, h);
    }
    EXPECT_EQ(lowest, low_rows) << c.sea_value;
    EXPECT_EQ(highest, high_rows) << c.sea_value;
  }
  // A data line of another length moves its eastern neighbours' values: no range then.
  std::string bytes =
      testing::TileFileBytes("533945", "x", [](int, int) { return std::string("  100"); });
  bytes.erase(bytes.find("533945050") + 20, 5);
  dir_.Write("533945.mem", bytes);
  TileGridSource irregular = Source(paths, {}, true);
  double lowest = 0, highest = 0;
  EXPECT_FALSE(irregular.HeightRange(&lowest, &highest));
  std::vector<double> heights(400);
  std::vector<PointKind> kinds(400);
  EXPECT_TRUE(irregular.ReadRow(heights, kinds));
}

// A larger rectangle is surveyed on several threads, each taking every n-th tile: the range is
// still that of every tile, wherever the extremes are.
TEST_F(TileGridSourceTest, HeightRangeOfManyTilesIsThatOfTheRows) {
  // 3 x 3 tiles less the middle one (missing, read as sea); the highest fields are tile 8's, the
  // lowest is one field of the last tile.
  auto paths =
      WriteTiles({"533955", "533956", "533957", "533945", "533947", "533935", "533936", "533937"});
  paths.back() =
      dir_.Write("533937.mem", testing::TileFileBytes("533937", "x", [](int l, int k) {
                   return l == 199 && k == 3 ? std::string(" -120") : OriginField(8, l, k);
                 }));
  for (const Density density : {Density::kEveryPoint, Density::kEveryFourth}) {
    TileGridSource source = Source(paths, {.density = density, .sea_value = "0"}, true);
    double lowest = 0, highest = 0;
    ASSERT_TRUE(source.HeightRange(&lowest, &highest));
    const auto rows = AllRows(source);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(source.geometry().rows));
    double low_rows = rows[0][0], high_rows = rows[0][0];
    for (const auto& row : rows) {
      for (double h : row) low_rows = std::min(low_rows, h), high_rows = std::max(high_rows, h);
    }
    EXPECT_EQ(lowest, low_rows);
    EXPECT_EQ(highest, high_rows);
  }
}

TEST_F(TileGridSourceTest, RewindReadsTheSameRowsAgain) {
  const auto paths = WriteTiles({"533945", "533946"});
  TileGridSource source = Source(paths, {.density = Density::kEverySecond});
  const auto first = AllRows(source);
  ASSERT_TRUE(source.Rewind());
  EXPECT_EQ(AllRows(source), first);
}

TEST_F(TileGridSourceTest, AnUnopenableTileIsAFailureThatNamesIt) {
  const auto paths = WriteTiles({"533945", "533946"});
  TileGridSource source = Source(paths, {});
  std::filesystem::remove(paths[1]);
  std::vector<double> heights(400);
  std::vector<PointKind> kinds(400);
  EXPECT_FALSE(source.ReadRow(heights, kinds));
  EXPECT_EQ(source.Failure().text, tile_messages::kCannotOpenTile);
  EXPECT_EQ(source.Failure().path, paths[1]);
}

}  // namespace
}  // namespace tolven::grid
