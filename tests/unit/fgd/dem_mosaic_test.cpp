// The mosaic: meshes side by side or apart, 5 m and 10 m together at either resolution, finer
// data first, gaps as no data, the box and the step, what it holds in memory, and the listing.
#include "fgd/dem_mosaic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fgd_fixture.h"
#include "support/temp_dir.h"
#include "text/cp932.h"

namespace tolven::fgd {
namespace {

using testing::Drain;
using testing::Drained;
using ::testing::HasSubstr;
using testing::ReadWhole;
using testing::ReplaceOnce;
using testing::SampleBytes;
using testing::SamplePath;
using tolven::testing::TempDir;

constexpr double kArcSecond = 1.0 / 3600;

std::unique_ptr<DemMosaic> Open(const std::vector<std::string>& paths,
                                const MosaicOptions& options = {}) {
  UserMessage failure;
  auto mosaic = OpenDemMosaic(paths, options, &failure);
  EXPECT_NE(mosaic, nullptr) << failure.text << " " << failure.path;
  return mosaic;
}

// What a cell says about a point.
void ExpectPoint(const Drained& d, int row, int column, std::int32_t cell) {
  if (cell == kNoDataCell) {
    EXPECT_EQ(d.kind(row, column), grid::PointKind::kNoData) << row << " " << column;
  } else if (cell == kSeaCell) {
    EXPECT_EQ(d.kind(row, column), grid::PointKind::kSea) << row << " " << column;
  } else {
    ASSERT_EQ(d.kind(row, column), grid::PointKind::kLand) << row << " " << column;
    EXPECT_DOUBLE_EQ(d.height(row, column), cell / 100.0) << row << " " << column;
  }
}

TEST(DemMosaic, OneMeshIsItsGrid) {
  const DemGrid mesh = ReadWhole(SamplePath(testing::kSample01));
  auto mosaic = Open({SamplePath(testing::kSample01)});
  const Drained d = Drain(*mosaic);
  const grid::GridGeometry& g = d.geometry;
  EXPECT_EQ(g.rows, 150);
  EXPECT_EQ(g.columns, 225);
  EXPECT_EQ(g.datum, grid::Datum::kJgd2011);
  // Centres: half a point inside the mesh's north-west corner (35.675 N, 139.6375 E).
  EXPECT_NEAR(g.north_lat, 35.675 - 0.1 * kArcSecond, 1e-12);
  EXPECT_NEAR(g.west_lon, 139.6375 + 0.1 * kArcSecond, 1e-12);
  EXPECT_NEAR(g.lat_step, 0.2 * kArcSecond, 1e-15);
  EXPECT_NEAR(g.lon_step, 0.2 * kArcSecond, 1e-15);
  for (int r = 0; r < 150; ++r)
    for (int c = 0; c < 225; ++c) ExpectPoint(d, r, c, mesh.cells[r * 225 + c]);
  // Only the mesh itself was ever held.
  EXPECT_EQ(mosaic->peak_cells(), 33750);
}

TEST(DemMosaic, NeighboursSideBySideAndAGapBetweenOthers) {
  TempDir dir;
  const DemGrid west = ReadWhole(SamplePath(testing::kSample00));
  const DemGrid east = ReadWhole(SamplePath(testing::kSample01));
  // 53394503 leaves mesh 02 out: a gap of 225 columns of no data.
  const std::string far = dir.Write("far.xml", testing::MovedSample00("53394503"));
  auto mosaic = Open({SamplePath(testing::kSample00), SamplePath(testing::kSample01), far});
  const Drained d = Drain(*mosaic);
  ASSERT_EQ(d.geometry.rows, 150);
  ASSERT_EQ(d.geometry.columns, 4 * 225);
  for (int r = 0; r < 150; r += 7) {
    for (int c = 0; c < 225; ++c) {
      ExpectPoint(d, r, c, west.cells[r * 225 + c]);
      ExpectPoint(d, r, 225 + c, east.cells[r * 225 + c]);
      EXPECT_EQ(d.kind(r, 450 + c), grid::PointKind::kNoData);
      ExpectPoint(d, r, 675 + c, west.cells[r * 225 + c]);
    }
  }
  // Side by side, both are held for the rows they share.
  EXPECT_EQ(mosaic->peak_cells(), 3 * 33750);
}

TEST(DemMosaic, MeshesAboveEachOtherHeldOneAtATime) {
  TempDir dir;
  const std::string north = dir.Write("n.xml", testing::MovedSample00("53394520"));
  const std::string middle = dir.Write("m.xml", testing::MovedSample00("53394510"));
  auto mosaic = Open({SamplePath(testing::kSample00), north, middle});
  const Drained d = Drain(*mosaic);
  ASSERT_TRUE(d.failure.empty()) << d.failure.text;
  EXPECT_EQ(d.geometry.rows, 450);
  EXPECT_EQ(d.geometry.columns, 225);
  EXPECT_EQ(mosaic->peak_cells(), 33750);
  const DemGrid mesh = ReadWhole(SamplePath(testing::kSample00));
  for (int c = 0; c < 225; ++c) {
    ExpectPoint(d, 0, c, mesh.cells[c]);
    ExpectPoint(d, 300, c, mesh.cells[c]);
  }
}

// 5 m meshes 00 and 01 lie in the 10 m mesh 533945's south-west corner.
struct Mixed {
  DemGrid dem10;
  DemGrid dem00;
  DemGrid dem01;
  Mixed()
      : dem00(ReadWhole(SamplePath(testing::kSample00))),
        dem01(ReadWhole(SamplePath(testing::kSample01))) {
    DemInputs inputs;
    UserMessage failure;
    EXPECT_TRUE(FindDemInputs({SamplePath(testing::kSample10B)}, &inputs, &failure));
    DemOpener opener;
    auto stream = opener.Open(inputs.dems[0].location, &failure);
    EXPECT_TRUE(ReadDem(*stream, "10b", &dem10, &failure));
  }
};

TEST(DemMosaic, FiveAndTenMetresAtFiveMetres) {
  const Mixed m;
  auto mosaic = Open({SamplePath(testing::kSample10B), SamplePath(testing::kSample5AZip)});
  EXPECT_EQ(mosaic->resolution_m(), 5);
  const Drained d = Drain(*mosaic);
  ASSERT_EQ(d.geometry.rows, 1500);
  ASSERT_EQ(d.geometry.columns, 2250);
  EXPECT_EQ(mosaic->meshes().front().header.TypeName(), "DEM5A");
  for (int r = 1350; r < 1500; r += 3) {
    for (int c = 0; c < 450; ++c) {
      const int y = r - 1350;
      const std::int32_t fine =
          c < 225 ? m.dem00.cells[y * 225 + c] : m.dem01.cells[y * 225 + c - 225];
      // Finer data first; where it has none (the pond, the omitted points) the 10 m data fills.
      ExpectPoint(d, r, c, fine != kNoDataCell ? fine : m.dem10.cells[(r / 2) * 1125 + c / 2]);
    }
  }
  // Elsewhere each 10 m point stands for four 5 m points.
  for (int r = 0; r < 1350; r += 37)
    for (int c = 0; c < 2250; c += 11) ExpectPoint(d, r, c, m.dem10.cells[(r / 2) * 1125 + c / 2]);
  for (int r = 1350; r < 1500; r += 13)
    for (int c = 450; c < 2250; c += 7) ExpectPoint(d, r, c, m.dem10.cells[(r / 2) * 1125 + c / 2]);
}

TEST(DemMosaic, FiveAndTenMetresAtTenMetres) {
  const Mixed m;
  MosaicOptions options;
  options.resolution_m = 10;
  auto mosaic = Open({SamplePath(testing::kSample10B), SamplePath(testing::kSample00)}, options);
  const Drained d = Drain(*mosaic);
  ASSERT_EQ(d.geometry.rows, 750);
  ASSERT_EQ(d.geometry.columns, 1125);
  EXPECT_NEAR(d.geometry.lat_step, 0.4 * kArcSecond, 1e-15);
  // The centre of 10 m row 675 and column 0 is the corner of 5 m rows 0, 1 and columns 0, 1.
  for (int r = 675; r < 750; r += 5) {
    for (int c = 0; c < 112; c += 3) {
      const int y = 2 * (r - 675);
      const int x = 2 * c;
      std::int64_t sum = 0;
      int n = 0;
      for (int yy : {y, y + 1})
        for (int xx : {x, x + 1})
          if (m.dem00.cells[yy * 225 + xx] != kNoDataCell) {
            sum += m.dem00.cells[yy * 225 + xx];
            ++n;
          }
      if (n == 0) {
        ExpectPoint(d, r, c, m.dem10.cells[r * 1125 + c]);
      } else {
        ASSERT_EQ(d.kind(r, c), grid::PointKind::kLand);
        EXPECT_NEAR(d.height(r, c), static_cast<double>(sum) / n / 100.0, 1e-9);
      }
    }
  }
  for (int r = 0; r < 675; r += 17)
    for (int c = 0; c < 1125; c += 13) ExpectPoint(d, r, c, m.dem10.cells[r * 1125 + c]);
}

// Every second east-west seam of 5 m meshes runs through the middle of a 10 m cell (a mesh is
// 112.5 ten-metre cells wide): that cell is the mean of its valid 5 m points from both meshes,
// never one mesh's points alone or the 10 m mesh's value.
TEST(DemMosaic, TenMetreCellOnASeamOfFiveMetreMeshesIsTheMeanOfAllItsPoints) {
  const std::vector<std::string> west_tuples(33750, "地表面,100.00");
  std::vector<std::string> east_tuples(33750, "地表面,200.00");
  struct Case {
    const char* name;
    bool east;
    const char* east_first;  // the east mesh's first tuple (its north-west point)
    double top;              // the seam cell of 10 m row 675 (both of its 5 m rows)
    double below;            // the seam cell of row 676
  };
  const Case cases[] = {
      {"BothMeshes", true, "地表面,200.00", 150.0, 150.0},
      {"OnePointNoData", true, "データなし,-9999.", (100.0 + 100.0 + 200.0) / 3, 150.0},
      {"OneSeaPoint", true, "海水面,-9999.", (100.0 + 100.0 + 200.0) / 3, 150.0},
      {"WestMeshOnly", false, "", 100.0, 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> paths = {SamplePath(testing::kSample10B),
                                      dir.Write("west.xml", testing::DemWithTuples(west_tuples))};
    if (c.east) {
      east_tuples[0] = c.east_first;
      paths.push_back(dir.Write(
          "east.xml", testing::MovedDocument(testing::DemWithTuples(east_tuples), "53394501")));
    }
    MosaicOptions options;
    options.resolution_m = 10;
    auto mosaic = Open(paths, options);
    ASSERT_NE(mosaic, nullptr);
    const Drained d = Drain(*mosaic);
    ASSERT_TRUE(d.failure.empty()) << d.failure.text;
    // Column 112's centre lies on the seam; its cell holds 5 m column 224 of the west mesh and
    // column 0 of the east one.
    ASSERT_EQ(d.kind(675, 112), grid::PointKind::kLand);
    EXPECT_DOUBLE_EQ(d.height(675, 112), c.top);
    EXPECT_DOUBLE_EQ(d.height(676, 112), c.below);
    EXPECT_DOUBLE_EQ(d.height(749, 112), c.below);
    // Beside the seam each cell lies in one mesh.
    EXPECT_DOUBLE_EQ(d.height(700, 111), 100.0);
    if (c.east) {
      EXPECT_DOUBLE_EQ(d.height(700, 113), 200.0);
    }
  }
}

TEST(DemMosaic, TenMetresOnlyAtFiveMetresRepeatsEachPoint) {
  const Mixed m;
  MosaicOptions options;
  options.resolution_m = 5;
  const Drained d = Drain(*Open({SamplePath(testing::kSample10B)}, options));
  ASSERT_EQ(d.geometry.rows, 1500);
  for (int r = 0; r < 1500; r += 101)
    for (int c = 0; c < 2250; c += 17) ExpectPoint(d, r, c, m.dem10.cells[(r / 2) * 1125 + c / 2]);
}

TEST(DemMosaic, SeaStaysSea) {
  const Drained d = Drain(*Open({SamplePath(testing::kSampleCoast)}));
  EXPECT_EQ(d.Count(grid::PointKind::kSea), 17674);
  EXPECT_EQ(d.Count(grid::PointKind::kNoData), 1807);
  EXPECT_EQ(d.Count(grid::PointKind::kLand), 14269);
}

TEST(DemMosaic, BoxCropsToThePointsInside) {
  const DemGrid mesh = ReadWhole(SamplePath(testing::kSample00));
  const double north = 35.675;
  const double west = 139.625;
  const double cell = 0.2 * kArcSecond;
  MosaicOptions options;
  // Rows 10 to 84 and columns 20 to 119: the box edges lie between point centres.
  options.bbox =
      LatLonBox{north - 85 * cell, west + 120 * cell, north - 10 * cell, west + 20 * cell};
  const Drained d = Drain(*Open({SamplePath(testing::kSample00)}, options));
  ASSERT_EQ(d.geometry.rows, 75);
  ASSERT_EQ(d.geometry.columns, 100);
  EXPECT_NEAR(d.geometry.north_lat, north - 10.5 * cell, 1e-12);
  EXPECT_NEAR(d.geometry.west_lon, west + 20.5 * cell, 1e-12);
  for (int r = 0; r < 75; r += 4)
    for (int c = 0; c < 100; ++c) ExpectPoint(d, r, c, mesh.cells[(r + 10) * 225 + c + 20]);
}

TEST(DemMosaic, BoxLeavesOutTheMeshesOutsideIt) {
  TempDir dir;
  // A broken mesh outside the box is never read.
  const std::string broken = dir.Write(
      "broken.xml", ReplaceOnce(testing::MovedSample00("53394520"), "\n地表面,591.21", "\nx"));
  MosaicOptions options;
  options.bbox = LatLonBox{35.6667, 139.6251, 35.6749, 139.6374};
  auto mosaic = Open({SamplePath(testing::kSample00), broken}, options);
  EXPECT_EQ(mosaic->meshes().size(), 1u);
  const Drained d = Drain(*mosaic);
  EXPECT_TRUE(d.failure.empty()) << d.failure.text;
}

TEST(DemMosaic, BoxInAGapBetweenMeshesRefused) {
  TempDir dir;
  const std::string far = dir.Write("far.xml", testing::MovedSample00("53394503"));
  MosaicOptions options;
  options.bbox = LatLonBox{35.668, 139.652, 35.672, 139.658};  // inside mesh 53394502
  UserMessage failure;
  EXPECT_EQ(OpenDemMosaic({SamplePath(testing::kSample00), far}, options, &failure), nullptr);
  EXPECT_THAT(failure.text, HasSubstr("the --bbox box holds no point of the given meshes"));
}

TEST(DemMosaic, StepKeepsEveryNthPoint) {
  const DemGrid mesh = ReadWhole(SamplePath(testing::kSample00));
  MosaicOptions options;
  options.step = 10;
  const Drained d = Drain(*Open({SamplePath(testing::kSample00)}, options));
  ASSERT_EQ(d.geometry.rows, 15);
  ASSERT_EQ(d.geometry.columns, 23);
  EXPECT_NEAR(d.geometry.lat_step, 2 * kArcSecond, 1e-15);
  EXPECT_NEAR(d.geometry.north_lat, 35.675 - 0.1 * kArcSecond, 1e-12);
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 23; ++c) ExpectPoint(d, r, c, mesh.cells[(10 * r) * 225 + 10 * c]);
}

TEST(DemMosaic, SameDownloadTwiceReadOnce) {
  auto mosaic = Open({SamplePath(testing::kSample00), SamplePath(testing::kSample5AZip),
                      SamplePath(testing::kSamplePack)});
  EXPECT_EQ(mosaic->meshes().size(), 2u);
  EXPECT_EQ(mosaic->duplicates().size(), 3u);
}

TEST(DemListing, DescribesMeshesTypesDatesAndTheGrid) {
  UserMessage failure;
  const std::string text = Cp932ToUtf8(ListDemInputs(
      {SamplePath(testing::kSample5AZip), SamplePath(testing::kSample10B)}, {}, &failure));
  EXPECT_TRUE(failure.empty()) << failure.text;
  EXPECT_THAT(text, HasSubstr("3 meshes, datum JGD2011\n"));
  EXPECT_THAT(text, HasSubstr("53394500  DEM5A  2016-10-01  JGD2011  225 x 150  start 0 0  33750 "
                              "tuples  no data 1.3%"));
  EXPECT_THAT(text, HasSubstr("    地表面 33309 内水面 441\n"));
  EXPECT_THAT(text, HasSubstr("53394501  DEM5A  2016-10-01  JGD2011  225 x 150  start 37 12  "
                              "26889 tuples  no data 24.3%"));
  EXPECT_THAT(text, HasSubstr("533945  DEM10B  2016-10-01  JGD2011  1125 x 750  start 0 0"));
  EXPECT_THAT(text, HasSubstr("    その他 843750\n"));
  EXPECT_THAT(text, HasSubstr("grid: 1500 rows x 2250 columns at 5 m"));
}

}  // namespace
}  // namespace tolven::fgd
