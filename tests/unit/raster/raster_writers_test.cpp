// The raster writers on real samples and small made-up grids: GDAL reads every GeoTIFF back as
// the source's heights at every pixel, on the CRS and cells the source's points stand for, and
// its COG validator accepts the layout; the PNG heightmap keeps every height within half a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fgd/dem_mosaic.h"
#include "grid/tile_grid_source.h"
#include "output/output_sink.h"
#include "raster/cog_writer.h"
#include "raster/png_heightmap.h"
#include "raster/tiff_layout.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::raster {
namespace {

using grid::GridGeometry;
using grid::PointKind;
using testing::TempDir;

// Ends in a slash, since Tiles and Fgd append relative names straight to it.
const std::string kSamples = std::string(TOLVEN_SOURCE_DIR) + "/samples/";

// A grid whose every point is made by a function of its row and column.
class MadeGrid : public grid::ElevationGridSource {
 public:
  using Point = std::function<std::pair<double, PointKind>(int row, int column)>;
  // The point function may be called for the same row again after a Rewind, so it must depend on
  // its row and column alone for two passes to agree.
  MadeGrid(GridGeometry geometry, Point point) : geometry_(geometry), point_(std::move(point)) {}
  const GridGeometry& geometry() const override { return geometry_; }
  // Returns false both at the end of the grid and at a made failure; Failure() tells them apart,
  // as its message is filled in for the second. Both spans must hold at least geometry_.columns
  // elements, because they are indexed without a check.
  bool ReadRow(std::span<double> heights, std::span<PointKind> kinds) override {
    // Tested before a row is made, so fail_at_ = 600 hands over rows 0 to 599 and fails on the
    // next call. row_ does not move, and a repeated call fails again.
    if (row_ == fail_at_) {
      failure_ = UserMessage{"the made grid fails here", {}, {}};
      return false;
    }
    if (row_ >= geometry_.rows) return false;
    for (int c = 0; c < geometry_.columns; ++c) {
      const auto [height, kind] = point_(row_, c);
      heights[static_cast<std::size_t>(c)] = height;
      kinds[static_cast<std::size_t>(c)] = kind;
    }
    // Advanced once the whole row is filled, which makes rows_read() the count of rows delivered
    // since the start or the last Rewind.
    ++row_;
    return true;
  }
  UserMessage Failure() const override { return failure_; }
  // Goes back to the first row but keeps failure_ and fail_at_, so a grid set to fail does so
  // again at the same row.
  bool Rewind() override {
    row_ = 0;
    return true;
  }
  // Set by a test to choose the failing row. The default of -1 matches no row, as row_ counts up
  // from 0.
  int fail_at_ = -1;
  int rows_read() const { return row_; }

 private:
  GridGeometry geometry_;
  Point point_;
  int row_ = 0;
  UserMessage failure_;
};

GridGeometry Geometry(int rows, int columns, grid::Datum datum = grid::Datum::kJgd2011) {
  GridGeometry g;
  g.rows = rows;
  g.columns = columns;
  // The geometry holds the centres of cells, and the cells here are 0.2 seconds wide. Starting 0.1
  // second, half a cell, inside puts the grid's outer corner at 36 north, 139 east.
  g.north_lat = 36.0 - 0.1 / 3600;
  g.west_lon = 139.0 + 0.1 / 3600;
  g.lat_step = g.lon_step = 0.2 / 3600;
  g.datum = datum;
  return g;
}

// Every source's rows as Float32 pixels by the GeoTIFF's rule, read apart from the writer.
std::string ExpectedFloats(grid::ElevationGridSource& source, SeaCells sea) {
  const GridGeometry& g = source.geometry();
  std::vector<double> heights(static_cast<std::size_t>(g.columns));
  std::vector<PointKind> kinds(heights.size());
  std::string bytes;
  while (source.ReadRow(heights, kinds)) {
    for (std::size_t c = 0; c < heights.size(); ++c) {
      // Land counts as a height in both modes and sea only under SeaCells::kValue. What remains
      // becomes -9999, whatever number the source left in heights.
      const bool height =
          kinds[c] == PointKind::kLand || (kinds[c] == PointKind::kSea && sea == SeaCells::kValue);
      const float value = height ? static_cast<float>(heights[c]) : -9999.0f;
      // The floats are appended row by row in the machine's own byte order, with no padding
      // between rows.
      bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
  }
  return bytes;
}

// check_raster.py's verdict on a written file: "ok" or what differs.
std::string GdalVerdict(const char* kind, const std::string& path, const std::string& expected,
                        const GridGeometry& g, const TempDir& dir) {
  const std::string expected_path = dir.Write("expected.raw", expected);
  char figures[4][32];
  // The geometry gives the centre of the north-western cell, while the script is handed its outer
  // corner: half a step further west and half a step further north.
  const double values[4] = {g.west_lon - g.lon_step / 2, g.north_lat + g.lat_step / 2, g.lon_step,
                            g.lat_step};
  // Seventeen significant digits bring a double back unchanged, so the script works with the same
  // figures as the test. The longest such text is 24 characters, which fits the 32 of each buffer.
  for (int i = 0; i < 4; ++i) std::snprintf(figures[i], sizeof figures[i], "%.17g", values[i]);
  const testing::ProgramOutcome outcome = testing::RunProgram(
      "/usr/bin/python3",
      {std::string(TOLVEN_SOURCE_DIR) + "/tests/unit/raster/check_raster.py", kind, path,
       expected_path, std::to_string(g.columns), std::to_string(g.rows), figures[0], figures[1],
       figures[2], figures[3], std::to_string(grid::GeographicEpsg(g.datum))});
  // The error output is added on failure so that a Python traceback shows in the test's message.
  // Callers compare the result with "ok\n".
  return outcome.status == 0 ? outcome.out : outcome.out + outcome.err;
}

std::unique_ptr<grid::ElevationGridSource> Tiles(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(kSamples + name);
  grid::TileLayoutSelection selection = grid::SelectTileLayout(paths, false);
  // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so do not
  // compile in a function that returns one. A refusal is recorded as a failure and the function
  // carries on.
  EXPECT_TRUE(selection.accepted) << selection.refusal.text;
  auto source =
      std::make_unique<grid::TileGridSource>(std::move(selection.layout), grid::TileGridOptions{});
  EXPECT_TRUE(source->Open()) << source->Failure().text;
  return source;
}

// On failure this records the message and hands back the null pointer, so callers must check for
// null before they use the source.
std::unique_ptr<grid::ElevationGridSource> Fgd(const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(kSamples + "fgd/" + name);
  UserMessage failure;
  std::unique_ptr<grid::ElevationGridSource> mosaic =
      fgd::OpenDemMosaic(paths, fgd::MosaicOptions{}, &failure);
  EXPECT_NE(mosaic, nullptr) << failure.text;
  return mosaic;
}

// Heights with holes and sea in a pattern, for grids of any size.
MadeGrid::Point Pattern() {
  return [](int r, int c) -> std::pair<double, PointKind> {
    // Integer division cuts the grid into blocks of 7 rows by 5 columns, and each block whose sum
    // leaves 3 modulo 11 is a hole. In rows 0 to 6 the first hole covers columns 15 to 19, as 15 /
    // 5 = 3. This test comes before the one for sea, so holes fall in the sea strip too: row 21,
    // column 0 gives 3 + 0.
    if ((r / 7 + c / 5) % 11 == 3) return {0, PointKind::kNoData};
    if (c < 9) return {-2.5, PointKind::kSea};
    // The r * 0.001 term keeps the waves from repeating exactly from row to row, so rows written
    // in the wrong order would show up in the comparison.
    return {100.0 + 37.25 * std::sin(r * 0.01) * std::cos(c * 0.013) + r * 0.001, PointKind::kLand};
  };
}

TEST(CogWriterTest, GdalReadsEveryPixelAsTheSourceHoldsItOnTheSourcesCrsAndCells) {
  struct Case {
    const char* name;
    // A function and not a ready source, so that each source is opened inside the loop, under its
    // own case's SCOPED_TRACE, and released before the next one.
    std::function<std::unique_ptr<grid::ElevationGridSource>()> open;
    CogOptions options;
  };
  const Case cases[] = {
      {"four 50 m tiles (Tokyo datum)",
       [] {
         return Tiles({"ridge-2x2/533935.mem", "ridge-2x2/533936.mem", "ridge-2x2/533945.mem",
                       "ridge-2x2/533946.mem"});
       },
       {.tile_size = 256, .workers = 4}},
      {"a coastal 50 m tile, sea as no data, ZSTD",
       [] { return Tiles({"coast-1x1/503366.mem"}); },
       {.compression = TiffCompression::kZstd, .sea = SeaCells::kNoData, .workers = 3}},
      {"a coastal 50 m tile, sea at its value",
       [] { return Tiles({"coast-1x1/503366.mem"}); },
       {.workers = 2}},
      {"an FGD 5 m XML",
       [] { return Fgd({"FG-GML-5339-45-00-DEM5A-20161001.xml"}); },
       {.tile_size = 256, .workers = 4}},
      {"an FGD mosaic of two 5 m meshes",
       [] {
         return Fgd(
             {"FG-GML-5339-45-00-DEM5A-20161001.xml", "FG-GML-5339-45-01-DEM5A-20161001.xml"});
       },
       {.tile_size = 256, .workers = 4}},
      {"an FGD 5 m ZIP",
       [] { return Fgd({"FG-GML-533945-DEM5A-20161001.zip"}); },
       {.tile_size = 512, .workers = 4}},
      {"an FGD 5 m XML on JGD2000",
       [] { return Fgd({"FG-GML-5339-45-11-DEM5A-20150401.xml"}); },
       {.workers = 2}},
      {"an FGD 5 m XML on JGD2024 (JGD2011's CRS)",
       [] { return Fgd({"FG-GML-5339-45-10-DEM5A-20250601.xml"}); },
       {.workers = 2}},
      {"an FGD 10 m ZIP (JGD2011), one thread",
       [] { return Fgd({"FG-GML-533945-DEM10B-20161001.zip"}); },
       {.workers = 1}},
      {"a made grid of odd size with holes, forced BigTIFF",
       [] {
         return std::make_unique<MadeGrid>(Geometry(701, 1029, grid::Datum::kJgd2000), Pattern());
       },
       {.tile_size = 256, .workers = 4, .force_big = true}},
      {"a made grid of one point",
       [] { return std::make_unique<MadeGrid>(Geometry(1, 1), Pattern()); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<grid::ElevationGridSource> source = c.open();
    ASSERT_NE(source, nullptr);
    MemorySink sink;
    const RasterResult result = WriteCog(sink, *source, c.options);
    // ASSERT, since the checks below index into the sink's bytes and need a finished file.
    ASSERT_EQ(result.status, RasterStatus::kComplete) << result.message.text;
    EXPECT_EQ(sink.bytes().substr(0, 2), "II");
    // "II" marks a little-endian TIFF, and the next byte is the low half of its version number: 42
    // (0x2a) for classic TIFF, 43 (0x2b) for BigTIFF.
    EXPECT_EQ(sink.bytes()[2], c.options.force_big ? '\x2b' : '\x2a');
    // The writer has read the source to its end, so without this rewind the expected pixels would
    // not start at the first row.
    ASSERT_TRUE(source->Rewind());
    const std::string expected = ExpectedFloats(*source, c.options.sea);
    TempDir dir;
    const std::string path = dir.Write("out.tif", sink.bytes());
    EXPECT_EQ(GdalVerdict("tif", path, expected, source->geometry(), dir), "ok\n");
  }
}

TEST(CogWriterTest, OverviewsAverageTheHeightsOfTheirCellsAndKeepHolesWhereNoneHasOne) {
  // 600 x 600 with tiles of 256: one overview of 300 x 300, then 150 x 150.
  MadeGrid source(Geometry(600, 600), [](int r, int c) -> std::pair<double, PointKind> {
    // Rows 0 and 1 by columns 0 and 1 are exactly the four pixels behind overview cell (0, 0),
    // which therefore has no height to average and must stay -9999.
    if (r < 2 && c < 2) return {0, PointKind::kNoData};  // a whole overview cell without data
    if (r == 2 && c == 2) return {0, PointKind::kNoData};
    // The row and column can be read off each height, so a mean shows which pixels went into it.
    // The largest, 599599, is below 2^24 and so exact as a float.
    return {static_cast<double>(r * 1000 + c), PointKind::kLand};
  });
  MemorySink sink;
  ASSERT_EQ(WriteCog(sink, source, {.tile_size = 256, .workers = 2}).status,
            RasterStatus::kComplete);
  TempDir dir;
  const std::string path = dir.Write("out.tif", sink.bytes());
  // The script prints two lines: the number of overviews with their widths, then the first three
  // pixels of the first two rows of the larger overview.
  const testing::ProgramOutcome outcome = testing::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import struct, sys\nfrom osgeo import gdal\n"
       "ds = gdal.Open(sys.argv[1])\nb = ds.GetRasterBand(1)\n"
       "print(b.GetOverviewCount(), [b.GetOverview(i).XSize for i in "
       "range(b.GetOverviewCount())])\n"
       "o = b.GetOverview(0)\n"
       "print([list(struct.unpack('<3f', o.ReadRaster(0, r, 3, 1))) for r in range(2)])\n",
       path});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), "2 [300, 150]");
  // Heights r * 1000 + c: cell (0, 1) of the overview is the mean of 2, 3, 1002 and 1003; cell
  // (1, 1) that of the three heights around the hole at (2, 2), 8008 / 3 as a float.
  EXPECT_NE(outcome.out.find("[[-9999.0, 502.5, 504.5], [2500.5, 2669.333251953125, 2504.5]]"),
            std::string::npos)
      << outcome.out;
}

TEST(CogWriterTest, AFailingSourceOrAStopEndsTheWriteWithNothingInTheSink) {
  {
    MadeGrid source(Geometry(900, 700), Pattern());
    // The failure comes after 600 of the 900 rows have been handed over, so the writer has already
    // taken in data when it must give up.
    source.fail_at_ = 600;
    MemorySink sink;
    const RasterResult result = WriteCog(sink, source, {.workers = 3});
    EXPECT_EQ(result.status, RasterStatus::kFailed);
    // The source's own message has to reach the caller unchanged.
    EXPECT_EQ(result.message.text, "the made grid fails here");
    EXPECT_TRUE(sink.bytes().empty());
  }
  {
    MadeGrid source(Geometry(900, 700), Pattern());
    MemorySink sink;
    int rows = 0;
    // The first hook is asked whether to stop, the second is told how many more rows are done. The
    // test is for equality, so the stop is seen only if the writer asks while the total stands at
    // exactly 300; steps that jumped over it would let the write run to its end.
    RasterHooks hooks{[&rows] { return rows == 300; }, [&rows](int n) { rows += n; }};
    EXPECT_EQ(WriteCog(sink, source, {.workers = 3}, hooks).status, RasterStatus::kAborted);
    // No row may be read between the report of the 300th and the stop.
    EXPECT_EQ(source.rows_read(), 300);
    EXPECT_TRUE(sink.bytes().empty());
  }
}

TEST(TiffLayoutTest, LevelsHalveUntilOneTileHoldsThem) {
  struct Case {
    int width, height, tile;
    std::vector<std::pair<int, int>> sizes;
  };
  // Halves round up, so no edge pixel is lost: 1125 becomes 563, then 282. Halving goes on while
  // either side is larger than a tile; 563 x 375 needs one more level for its width alone. A side
  // of 1 stays at 1, as in 513 x 1 to 257 x 1, and a grid that fits one tile gets no overview.
  const Case cases[] = {
      {18000,
       12000,
       512,
       {{18000, 12000},
        {9000, 6000},
        {4500, 3000},
        {2250, 1500},
        {1125, 750},
        {563, 375},
        {282, 188}}},
      {512, 512, 512, {{512, 512}}},
      {513, 1, 512, {{513, 1}, {257, 1}}},
      {1, 1, 256, {{1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> sizes;
    for (const TiffLevel& level : PlanLevels(c.width, c.height, c.tile)) {
      sizes.emplace_back(level.width, level.height);
      // Rounded up, so a partly filled tile counts: 513 pixels at 512 give (513 + 511) / 512 = 2
      // tiles, 512 pixels give 1.
      EXPECT_EQ(level.tiles_across, (level.width + c.tile - 1) / c.tile);
    }
    EXPECT_EQ(sizes, c.sizes) << c.width << " x " << c.height;
  }
}

TEST(TiffLayoutTest, BigTiffOnlyWhenATileWouldEndPastWhat32BitOffsetsReach) {
  const std::uint64_t limit = 0xFFFFFFFFu;
  // The two figures are added, and a sum of exactly 0xFFFFFFFF still fits classic TIFF. One byte
  // more, on the next line, does not.
  EXPECT_FALSE(NeedsBigTiff(1000, limit - 1000));
  EXPECT_TRUE(NeedsBigTiff(1000, limit - 999));
  EXPECT_TRUE(NeedsBigTiff(0, limit + 1));

  // Two levels of 2 x 1 tiles of 1 GiB, 1 GiB, and 64 MiB: classic TIFF; a GiB more, BigTIFF.
  const std::vector<TiffLevel> levels = {{1024, 512, 2, 1}, {512, 256, 1, 1}};
  const GeoTiffTags tags{.tile_size = 512, .geographic_epsg = 6668};
  struct Case {
    std::vector<std::vector<std::uint64_t>> counts;
    bool big;
  };
  const std::uint64_t gib = std::uint64_t{1} << 30;
  // The counts are mere numbers, so gigabytes can be laid out without tile data. The first case
  // totals 2 + 1/16 GiB. The second totals 2 + 1 + 1 = 4 GiB, or 2^32 bytes, which is past the
  // 32-bit limit even before the head is added.
  const Case cases[] = {
      {{{gib, gib}, {gib / 16}}, false},
      {{{2 * gib, gib}, {gib}}, true},
      {{{3 * gib, 3 * gib}, {gib}}, true},
  };
  for (const Case& c : cases) {
    const TiffHead head = LayOutTiff(levels, tags, c.counts);
    EXPECT_EQ(head.big, c.big);
    // The explicit length of 4 keeps the zero byte; a std::string made from the bare literal would
    // end before it.
    EXPECT_EQ(head.bytes.substr(0, 4),
              c.big ? std::string("II\x2b\0", 4) : std::string("II\x2a\0", 4));
    // The smallest overview's tiles first, right after the IFDs; the full grid's last.
    EXPECT_EQ(head.offsets[1][0], head.bytes.size());
    EXPECT_EQ(head.offsets[0][0], head.bytes.size() + c.counts[1][0]);
    // Tiles follow one another without gaps: each starts where the one before it ends, and the
    // file ends with the last.
    EXPECT_EQ(head.offsets[0][1], head.offsets[0][0] + c.counts[0][0]);
    EXPECT_EQ(head.file_size, head.offsets[0][1] + c.counts[0][1]);
  }
}

TEST(PngHeightmapTest, HeightsScaleOverTheRangeAndComeBackWithinHalfAStep) {
  const HeightRange range{-12.5, 3776.25};
  EXPECT_EQ(PngValue(-12.5, range), 0);
  EXPECT_EQ(PngValue(3776.25, range), 65535);
  EXPECT_EQ(PngValue(-100, range), 0);      // below a given range: its low end
  EXPECT_EQ(PngValue(9000, range), 65535);  // above: its high end
  // A flat grid has a span of zero, which must not be divided by; its one height maps to 0.
  EXPECT_EQ(PngValue(5, HeightRange{5, 5}), 0);
  // The range spans 3788.75 m, so a step is about 0.0578 m and half a step about 0.0289 m. The
  // stride of 0.37 is no whole number of steps, so the samples land at varying places between two
  // pixel values.
  for (double h = -12.5; h <= 3776.25; h += 0.37) {
    const double back = range.low + PngValue(h, range) * range.step();
    // The extra 1e-9 absorbs rounding in the floating-point sums for heights that lie almost
    // midway between two values.
    EXPECT_LE(std::fabs(back - h), range.step() / 2 + 1e-9) << h;
  }
}

// The heightmap's expected pixels, by the scaling rule, read apart from the writer.
std::string ExpectedValues(grid::ElevationGridSource& source, SeaCells sea, HeightRange range) {
  const GridGeometry& g = source.geometry();
  std::vector<double> heights(static_cast<std::size_t>(g.columns));
  std::vector<PointKind> kinds(heights.size());
  std::string bytes;
  while (source.ReadRow(heights, kinds)) {
    for (std::size_t c = 0; c < heights.size(); ++c) {
      const bool height =
          kinds[c] == PointKind::kLand || (kinds[c] == PointKind::kSea && sea == SeaCells::kValue);
      // The height passes through float before it is scaled, which can tip a value near a midpoint
      // to the other side. Halves round away from zero: 250 in a range of 0 to 500 gives 32767.5,
      // so 32768.
      const double scaled = std::round((static_cast<float>(heights[c]) - range.low) /
                                       (range.high - range.low) * 65535);
      // The clamp comes before the cast, because turning a double outside the 16-bit range into an
      // integer is undefined. A cell without a height becomes 0, the same pixel value as the low
      // end of the range.
      const auto value = static_cast<std::uint16_t>(height ? std::clamp(scaled, 0.0, 65535.0) : 0);
      bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
  }
  return bytes;
}

TEST(PngHeightmapTest, GdalReadsTheScaledHeightsOfEveryPixel) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<grid::ElevationGridSource>()> open;
    PngOptions options;
    HeightRange range;  // the range the grid's heights span, or the one given
  };
  // A range of {0, 0} means the case does not fix one in advance: the comparison with the used
  // range is skipped, and the pixels are checked against the range the writer reports.
  const Case cases[] = {
      {"four 50 m tiles, their own range",
       [] {
         return Tiles({"ridge-2x2/533935.mem", "ridge-2x2/533936.mem", "ridge-2x2/533945.mem",
                       "ridge-2x2/533946.mem"});
       },
       {.range = std::nullopt, .workers = 4},
       {242, 1071}},
      {"a coastal tile, sea as no data, a range given",
       [] { return Tiles({"coast-1x1/503366.mem"}); },
       {.range = HeightRange{0, 500}, .sea = SeaCells::kNoData, .workers = 2},
       {0, 500}},
      {"an FGD 5 m XML, one thread",
       [] { return Fgd({"FG-GML-5339-45-00-DEM5A-20161001.xml"}); },
       {.range = std::nullopt, .workers = 1},
       {0, 0}},
      {"a made grid with holes, bands of few rows",
       [] { return std::make_unique<MadeGrid>(Geometry(300, 9000), Pattern()); },
       {.range = std::nullopt, .workers = 4},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<grid::ElevationGridSource> source = c.open();
    ASSERT_NE(source, nullptr);
    MemorySink sink;
    HeightRange used;
    // The writer reports through the last argument the range it scaled by. The expected pixels are
    // built from it, so a reported range that did not match the pixels would fail the comparison.
    const RasterResult result = WritePngHeightmap(sink, *source, c.options, {}, &used);
    ASSERT_EQ(result.status, RasterStatus::kComplete) << result.message.text;
    if (c.range.high > c.range.low) {
      EXPECT_EQ(used.low, c.range.low);
      EXPECT_EQ(used.high, c.range.high);
    }
    ASSERT_TRUE(source->Rewind());
    const std::string expected = ExpectedValues(*source, c.options.sea, used);
    TempDir dir;
    const std::string path = dir.Write("out.png", sink.bytes());
    dir.Write("out.pgw", WorldFileText(source->geometry()));  // GDAL places the PNG by it
    // The script looks at the PNG under the same folder and stem as out.pgw, which is how GDAL
    // finds a world file.
    EXPECT_EQ(GdalVerdict("png", path, expected, source->geometry(), dir), "ok\n");
  }
}

TEST(PngHeightmapTest, AGridPastTwoGigapixelsIsRefusedBeforeAnythingIsRead) {
  struct Case {
    int rows, columns;
    bool refused;
  };
  // 32768 x 65536 is exactly 2^31 pixels and still accepted; one more column is too many. 65536 x
  // 65536 is 2^32, which would wrap to 0 in 32-bit arithmetic and pass for a small grid.
  const Case cases[] = {{32768, 65536, false}, {32768, 65537, true}, {65536, 65536, true}};
  for (const Case& c : cases) {
    // An empty text means the size is accepted.
    EXPECT_EQ(!PngSizeRefusal(Geometry(c.rows, c.columns)).empty(), c.refused) << c.columns;
  }
  // 50000 x 50000 is 2.5 thousand million pixels, above the limit of 2147483648. The made grid
  // computes its points on demand, so a grid this large takes no memory here.
  MadeGrid source(Geometry(50000, 50000), Pattern());
  MemorySink sink;
  const RasterResult result = WritePngHeightmap(sink, source, {});
  EXPECT_EQ(result.status, RasterStatus::kRefused);
  EXPECT_NE(result.message.text.find("at most 2^31 pixels"), std::string::npos);
  EXPECT_EQ(source.rows_read(), 0);
  EXPECT_TRUE(sink.bytes().empty());
}

TEST(PngHeightmapTest, TheWorldFilePlacesTheCentreOfTheNorthWesternCell) {
  const GridGeometry g = Geometry(3, 4, grid::Datum::kTokyo);
  char expected[256];
  // The lines are the step east, two zero rotation terms, the step south as a negative number,
  // then longitude before latitude. The centre is the geometry's first point as it stands, without
  // the half-cell shift GdalVerdict makes for a corner. The texts are compared exactly, so the
  // number format matters too.
  std::snprintf(expected, sizeof expected, "%.17g\n0\n0\n%.17g\n%.17g\n%.17g\n", g.lon_step,
                -g.lat_step, g.west_lon, g.north_lat);
  EXPECT_EQ(WorldFileText(g), expected);
}

}  // namespace
}  // namespace tolven::raster
