// The preview picture: the reduction of a grid's rows (what each cell holds, and memory that does
// not grow with the grid's length), reading in parts on threads, and tolven-convert --preview:
// its shading against gdaldem's hillshade of the same reduced grid, and what it refuses.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "convert/fgd_input.h"
#include "fgd/dem_mosaic.h"
#include "preview/preview_image.h"
#include "support/png_reading.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::preview {
namespace {

using grid::PointKind;
using testing::ProgramOutcome;
using testing::RunProgram;
using testing::TempDir;

// Ends in a slash, so a sample's relative name is simply appended.
const std::string kSamples = std::string(TOLVEN_SOURCE_DIR) + "/samples/";

// Runs the built converter as a process of its own, so the tests see what a user does: exit
// status, error output and the files written.
ProgramOutcome Convert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

using tolven::testing::Png;
using tolven::testing::ReadPng;

// ---- The reducer

// A grid made up as it is read, row by row: heights from a formula of the point's position in
// the whole grid (whole quarter metres, so sums are exact in any order), a band of sea along
// the southern edge and a block of no data. A part of it (rows and columns from an offset) reads
// the same points. The heap in use is sampled at every row.
class MadeUpGrid : public grid::ElevationGridSource {
 public:
  // Row and column counts left at zero mean the whole grid. The offsets move the north-west corner
  // south and east by whole steps, so a part's points have the positions they have in the whole.
  MadeUpGrid(int rows, int columns, double lat_step, int first_row = 0, int first_column = 0,
             int part_rows = 0, int part_columns = 0)
      : whole_rows_(rows),
        whole_columns_(columns),
        first_row_(first_row),
        first_column_(first_column) {
    geometry_.rows = part_rows > 0 ? part_rows : rows;
    geometry_.columns = part_columns > 0 ? part_columns : columns;
    geometry_.lat_step = lat_step;
    geometry_.lon_step = lat_step * 1.5;
    geometry_.north_lat = 36.0 - first_row * lat_step;
    geometry_.west_lon = 138.0 + first_column * geometry_.lon_step;
  }
  const grid::GridGeometry& geometry() const override { return geometry_; }
  bool ReadRow(std::span<double> heights, std::span<PointKind> kinds) override {
    // One test covers the end of the rows and the made-up failure; callers tell them apart by
    // Failure(), which gets a text just in the second case. The initial fail_at_ of -1 matches no
    // row.
    if (row_ == geometry_.rows || row_ == fail_at_) {
      if (row_ == fail_at_) failure_ = UserMessage{"made-up failure", {}, {}};
      return false;
    }
    // From here on, positions count in the whole grid, not in the part. Without this a part would
    // repeat the ground of the north-west corner.
    const int r = first_row_ + row_;
    for (int i = 0; i < geometry_.columns; ++i) {
      const int c = first_column_ + i;
      // Positions as fractions of the whole grid, so the hills, the sea and the gap keep their
      // share of it whatever its row count.
      const double u = static_cast<double>(c) / whole_columns_;
      const double v = static_cast<double>(r) / whole_rows_;
      heights[static_cast<std::size_t>(i)] =
          std::round(4 *
                     (500 + 300 * std::sin(9 * u) * std::cos(7 * v) + 80 * std::sin(40 * u * v))) /
          4;
      // Sea and no-data points still have a formula height in heights, so a reducer that ignored
      // the kind would give a different sum. The two areas do not meet: the gap ends at v = 0.35
      // and the sea begins beyond 0.9.
      PointKind kind = PointKind::kLand;
      if (v > 0.9) kind = PointKind::kSea;
      if (u > 0.2 && u < 0.3 && v > 0.2 && v < 0.35) kind = PointKind::kNoData;
      kinds[static_cast<std::size_t>(i)] = kind;
    }
    ++row_;
    // Sampled while the caller still holds whatever it keeps between rows, which a measurement
    // after the run would miss.
    peak_heap_ = std::max(peak_heap_, mallinfo2().uordblks);
    return true;
  }
  UserMessage Failure() const override { return failure_; }
  std::size_t peak_heap() const { return peak_heap_; }
  // The row counts from the part's own first row; FailAt(10) lets ten rows through and fails the
  // next.
  void FailAt(int row) { fail_at_ = row; }

 private:
  grid::GridGeometry geometry_;
  int whole_rows_, whole_columns_, first_row_, first_column_;
  int row_ = 0;
  int fail_at_ = -1;
  UserMessage failure_;
  std::size_t peak_heap_ = 0;
};

// Small enough to check by hand: the heights are 1 to 15 in reading order, so a point put in the
// wrong cell shows in a sum as well as in a count.
TEST(GridReducer, EveryPointFallsIntoTheCellOfItsCentre) {
  // 5 x 3 points into 2 x 2 cells: rows 0-1 and 3-4 apart, row 2 (centre 2.5 of 5) goes south;
  // column 1 (centre 1.5 of 3) goes east.
  struct Sunk {
    int row, first;
    std::vector<GridReducer::Cell> cells;
  };
  std::vector<Sunk> sunk;
  // The cells are copied out of the span, so the checks do not depend on its memory outliving the
  // call.
  GridReducer reducer(5, 3, 2, 2, [&](int row, int first, std::span<const GridReducer::Cell> c) {
    sunk.push_back({row, first, {c.begin(), c.end()}});
  });
  const PointKind L = PointKind::kLand, S = PointKind::kSea, N = PointKind::kNoData;
  const std::vector<std::vector<double>> heights = {
      {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
  const std::vector<std::vector<PointKind>> kinds = {
      {L, L, L}, {L, S, N}, {L, L, S}, {N, N, N}, {L, L, L}};
  for (int r = 0; r < 5; ++r) reducer.AddRow(r, heights[r], kinds[r]);
  // Closes the reduction before anything is checked; both rows of cells must have reached the sink
  // by then.
  reducer.Finish();
  ASSERT_EQ(sunk.size(), 2u);
  EXPECT_EQ(sunk[0].row, 0);
  EXPECT_EQ(sunk[1].row, 1);
  // North-west: points (0,0) (1,0); north-east: (0,1) (0,2) (1,1) sea (1,2) no data.
  EXPECT_EQ(sunk[0].cells[0].land, 2u);
  // 1 + 4, the heights at (0,0) and (1,0).
  EXPECT_DOUBLE_EQ(sunk[0].cells[0].sum, 5);
  EXPECT_EQ(sunk[0].cells[1].land, 2u);
  EXPECT_EQ(sunk[0].cells[1].sea, 1u);
  EXPECT_EQ(sunk[0].cells[1].no_data, 1u);
  // 2 + 3; the 5 of the sea point and the 6 of the no-data point stay out.
  EXPECT_DOUBLE_EQ(sunk[0].cells[1].sum, 5);
  // South-west: (2,0) (3,0) no data (4,0); south-east: (2,1) (2,2) sea, (3,1) (3,2) no data, ...
  EXPECT_EQ(sunk[1].cells[0].land, 2u);
  EXPECT_EQ(sunk[1].cells[0].no_data, 1u);
  // 7 + 13; the 10 between them has no data.
  EXPECT_DOUBLE_EQ(sunk[1].cells[0].sum, 20);
  EXPECT_EQ(sunk[1].cells[1].land, 3u);
  EXPECT_EQ(sunk[1].cells[1].sea, 1u);
  EXPECT_EQ(sunk[1].cells[1].no_data, 2u);
  EXPECT_DOUBLE_EQ(sunk[1].cells[1].sum, 8 + 14 + 15);
  // The totals run over all the cells: 9 land, 2 sea and 4 without data make the 15 points.
  EXPECT_EQ(reducer.land_points(), 9);
  EXPECT_EQ(reducer.sea_points(), 2);
  EXPECT_EQ(reducer.no_data_points(), 4);
  EXPECT_DOUBLE_EQ(reducer.lowest(), 1);
  EXPECT_DOUBLE_EQ(reducer.highest(), 15);
}

// The centre of column 2 falls at 2.5 * 4 / 8 = 1.25 and that of column 5 at 2.75, so the part's
// first cell is 1 and its last is 2.
TEST(GridReducer, APartsCellsAreThoseItsColumnsReach) {
  // Columns 2-5 of 8 into 4 cells: cells 1 and 2.
  int first_seen = -1;
  std::size_t cells_seen = 0;
  GridReducer reducer(
      1, 8, 4, 1,
      [&](int, int first, std::span<const GridReducer::Cell> cells) {
        first_seen = first;
        cells_seen = cells.size();
      },
      2, 4);
  // A part's rows hold its own four columns, not the eight of the whole grid.
  const std::vector<double> heights(4, 1.0);
  const std::vector<PointKind> kinds(4, PointKind::kLand);
  reducer.AddRow(0, heights, kinds);
  reducer.Finish();
  EXPECT_EQ(first_seen, 1);
  EXPECT_EQ(cells_seen, 2u);
}

TEST(MakePreview, MemoryDoesNotGrowWithTheGridsLength) {
  // The same ground at 2,000 and at 200,000 rows: the same picture, and the heap held while the
  // rows are read the same within a few kilobytes (one grid row is 400 doubles).
  auto peak_above_start = [](int rows) {
    // The step shrinks as the rows grow, so that rows times step stays 2000 / 1200 of a degree
    // from north to south.
    MadeUpGrid grid(rows, 400, 1.0 / 1200 * 2000 / rows);
    PreviewOptions options;
    options.width = 200;
    // Taken once the grid exists, so its own storage is not counted as growth.
    const std::size_t start = mallinfo2().uordblks;
    const PreviewResult result = MakePreview(grid, options);
    EXPECT_EQ(result.status, PreviewStatus::kDone);
    EXPECT_EQ(result.image.facts.rows, rows);
    // Signed, because the difference of two unsigned sizes would wrap if the peak were below the
    // start.
    return static_cast<long long>(grid.peak_heap()) - static_cast<long long>(start);
  };
  const long long short_grid = peak_above_start(2000);
  const long long long_grid = peak_above_start(200000);
  // The long grid has 198,000 rows more, so holding even one byte per row would go well past the
  // 16 KiB of slack.
  EXPECT_LT(long_grid, short_grid + 16 * 1024) << short_grid << " bytes for 2,000 rows";
}

TEST(MakePreview, PartsReadOnThreadsMakeTheSamePictureAsTheWholeGrid) {
  // 9.45 M points: read in parts of rows and columns on 4 threads when parts can be opened.
  constexpr int kRows = 2100, kColumns = 4500;
  constexpr double kStep = 1.0 / 7200;
  // Read without an opener, this is the reference for the picture made from parts and for the one
  // made after the parts were refused.
  MadeUpGrid whole(kRows, kColumns, kStep);
  PreviewOptions options;
  options.width = 300;
  options.threads = 4;
  const PreviewResult alone = MakePreview(whole, options);
  ASSERT_EQ(alone.status, PreviewStatus::kDone);

  // Atomic, since the opener may be called from several reading threads at once.
  std::atomic<int> opened{0};
  // Passed for its geometry while the rows come from the parts. The failing run below passes the
  // same object again, which works as long as nothing has read it: once at its end, ReadRow
  // returns false.
  MadeUpGrid unused(kRows, kColumns, kStep);
  const BandOpener parts = [&](const GridPart& part) -> std::unique_ptr<grid::ElevationGridSource> {
    ++opened;
    return std::make_unique<MadeUpGrid>(kRows, kColumns, kStep, part.first_row, part.first_column,
                                        part.rows, part.columns);
  };
  const PreviewResult in_parts = MakePreview(unused, options, parts);
  ASSERT_EQ(in_parts.status, PreviewStatus::kDone);
  EXPECT_GT(opened.load(), 4);
  // Byte for byte the same. That asks for equal sums whatever the order of the parts, which the
  // quarter-metre heights allow.
  EXPECT_EQ(in_parts.image.rgb, alone.image.rgb);
  EXPECT_EQ(in_parts.image.facts.land_points, alone.image.facts.land_points);
  EXPECT_EQ(in_parts.image.facts.sea_points, alone.image.facts.sea_points);
  EXPECT_EQ(in_parts.image.facts.no_data_points, alone.image.facts.no_data_points);
  EXPECT_EQ(in_parts.image.facts.highest, alone.image.facts.highest);

  // A part that fails fails the picture, with its reason.
  const BandOpener failing =
      [&](const GridPart& part) -> std::unique_ptr<grid::ElevationGridSource> {
    auto grid = std::make_unique<MadeUpGrid>(kRows, kColumns, kStep, part.first_row,
                                             part.first_column, part.rows, part.columns);
    // Parts on the north or west edge still succeed, so the failure must come through from among
    // good parts. It needs a grid cut both ways: with no part off both edges nothing would fail.
    if (part.first_row > 0 && part.first_column > 0) grid->FailAt(10);
    return grid;
  };
  const PreviewResult failed = MakePreview(unused, options, failing);
  EXPECT_EQ(failed.status, PreviewStatus::kFailed);
  EXPECT_EQ(failed.message.text, "made-up failure");

  // A source that cannot be opened in parts is read whole.
  MadeUpGrid again(kRows, kColumns, kStep);
  // The fallback reads the source itself, so this run needs a grid that has not been read.
  const PreviewResult refused = MakePreview(
      again, options,
      [](const GridPart&) -> std::unique_ptr<grid::ElevationGridSource> { return nullptr; });
  ASSERT_EQ(refused.status, PreviewStatus::kDone);
  EXPECT_EQ(refused.image.rgb, alone.image.rgb);
}

TEST(MakePreview, AnFgdMosaicReadInPartsIsTheSameAsReadWhole) {
  // The samples' 10 m mesh with two 5 m meshes as one 5 m grid, thinned and boxed or not: the
  // parts (mosaics of their own, boxed to their points) make the same picture as the whole.
  struct Case {
    const char* name;
    convert::FgdRequest request;
  };
  // Thinning and boxing both change which points a part must cover: a part that began its steps
  // from its own edge would pick other points than the whole does.
  convert::FgdRequest stepped;
  stepped.step = 3;
  convert::FgdRequest boxed;
  // Latitude and longitude of the south-west corner, then of the north-east one.
  boxed.bbox = "35.669,139.63,35.70,139.68";
  boxed.step = 2;
  for (const Case& c : {Case{"every point", {}}, Case{"step 3", stepped}, Case{"box", boxed}}) {
    const std::vector<std::string> inputs = {kSamples + "fgd/FG-GML-533945-DEM10B-20161001.zip",
                                             kSamples + "fgd/FG-GML-533945-DEM5A-20161001.zip"};
    // Opens the inputs afresh at each call, so the whole and the parts start from unread sources.
    // The opener for parts is asked for by a non-null bands; the run read whole passes null.
    auto open = [&](BandOpener* bands) {
      std::string layer;
      std::vector<std::string> files;
      UserMessage failure;
      convert::FgdFailure kind;
      return convert::OpenFgdSource(inputs, c.request, &layer, &files, &failure, &kind, bands);
    };
    PreviewOptions options;
    options.width = 400;
    options.threads = 3;
    // The checks below need all three cases to be read in parts, the thinned box with its few
    // points included.
    options.parts_from = 0;
    auto whole = open(nullptr);
    ASSERT_NE(whole, nullptr) << c.name;
    const PreviewResult alone = MakePreview(*whole, options);
    BandOpener bands;
    auto source = open(&bands);
    ASSERT_NE(source, nullptr);
    std::atomic<int> opened{0}, refused{0};
    // Wraps the real opener to count what it answers: the conditional picks which counter goes up,
    // and the part itself is handed on unchanged.
    const BandOpener counted = [&](const GridPart& part) {
      auto opened_part = bands(part);
      ++(opened_part != nullptr ? opened : refused);
      return opened_part;
    };
    const PreviewResult in_parts = MakePreview(*source, options, counted);
    ASSERT_EQ(alone.status, PreviewStatus::kDone) << c.name;
    ASSERT_EQ(in_parts.status, PreviewStatus::kDone) << c.name << ": " << in_parts.message.text;
    // Every part opened as the same points (none refused, so the whole was not read instead).
    EXPECT_GT(opened.load(), 3) << c.name;
    // A refusal would make the picture come from the whole source, and the comparison below would
    // then pass without testing the parts.
    EXPECT_EQ(refused.load(), 0) << c.name;
    EXPECT_EQ(in_parts.image.facts.land_points, alone.image.facts.land_points) << c.name;
    EXPECT_EQ(in_parts.image.facts.no_data_points, alone.image.facts.no_data_points) << c.name;
    EXPECT_EQ(in_parts.image.rgb, alone.image.rgb) << c.name;
  }
}

// The reader and the stop test share one counter: MakePreview counts its rows into it, and the
// test asks for a stop once it shows 5,000 of the 100,000.
TEST(MakePreview, AStopEndsTheReading) {
  MadeUpGrid grid(100000, 100, 1.0 / 120000);
  PreviewOptions options;
  std::atomic<long long> rows{0};
  options.rows_read = &rows;
  options.stop_requested = [&rows] { return rows.load() >= 5000; };
  const PreviewResult result = MakePreview(grid, options);
  EXPECT_EQ(result.status, PreviewStatus::kStopped);
  // Allows fewer than 100 rows after the request, so the stop has to be looked at often, not just
  // at the end of a large block.
  EXPECT_LT(rows.load(), 5100);
}

// ---- tolven-convert --preview against gdaldem

// Metres per degree of latitude and longitude on GRS80 at a latitude.
void GroundMetres(double latitude, double* north, double* east) {
  // The ellipsoid's equatorial radius in metres, its flattening, and the squared eccentricity that
  // follows from it.
  const double a = 6378137.0, f = 1 / 298.257222101, e2 = f * (2 - f);
  const double phi = latitude * std::numbers::pi / 180;
  // A degree north follows the meridian's radius of curvature, a degree east the radius of the
  // parallel. At the equator w is 1, which gives about 110,574 m north and 111,319 m east.
  const double w = 1 - e2 * std::sin(phi) * std::sin(phi);
  *north = a * (1 - e2) / std::pow(w, 1.5) * std::numbers::pi / 180;
  *east = a / std::sqrt(w) * std::cos(phi) * std::numbers::pi / 180;
}

struct GdalCase {
  const char* name;
  const char* input;  // under samples/
  int width;
};

class ShadingAgainstGdal : public ::testing::TestWithParam<GdalCase> {};

// Makes the same reduced grid twice, once in the converter and once here with plain loops, and
// lets gdaldem shade the second. A difference can thus come from the reduction, the cell size or
// the shading.
TEST_P(ShadingAgainstGdal, TheShadeMatchesGdaldemOfTheSameReducedGrid) {
  const GdalCase& c = GetParam();
  TempDir dir;
  const std::string input = kSamples + c.input;
  const std::string png_path = (dir.path() / "shade.png").string();
  // The child process inherits this setting. It is removed right after the run and before the
  // first assertion, so a failure cannot leave it set for later tests.
  setenv("TOLVEN_PREVIEW_LAYERS", "shade", 1);
  const ProgramOutcome run =
      Convert({"--preview", png_path, "--preview-size", std::to_string(c.width), input});
  unsetenv("TOLVEN_PREVIEW_LAYERS");
  ASSERT_EQ(run.status, 0) << run.err;
  std::smatch relief;
  // The converter reports the height exaggeration it used; gdaldem gets the same number as its -z,
  // or the slopes would not compare.
  ASSERT_TRUE(std::regex_search(run.err, relief, std::regex("relief x ([0-9.]+)"))) << run.err;
  const Png png = ReadPng(png_path);
  ASSERT_EQ(png.width, c.width);

  // The grid as the export reads it, reduced here on its own: every point into the cell of its
  // centre, a cell land when at least half its points are, with their mean height.
  UserMessage failure;
  std::unique_ptr<fgd::DemMosaic> grid = fgd::OpenDemMosaic({input}, {}, &failure);
  ASSERT_NE(grid, nullptr) << failure.text;
  const grid::GridGeometry g = grid->geometry();
  const int w = png.width, h = png.height;
  // Row by row from the north, w cells to a row, the same order as the picture's pixels.
  std::vector<double> sum(static_cast<std::size_t>(w) * h, 0);
  std::vector<int> land(sum.size(), 0), all(sum.size(), 0);
  std::vector<double> heights(static_cast<std::size_t>(g.columns));
  std::vector<PointKind> kinds(static_cast<std::size_t>(g.columns));
  for (int r = 0; r < g.rows; ++r) {
    ASSERT_TRUE(grid->ReadRow(heights, kinds));
    // The centre r + 0.5 is less than g.rows, so y stays below h. With 5 rows into 2, row 2 gives
    // 2.5 * 2 / 5 = 1 and goes to the lower cell.
    const int y = static_cast<int>(std::floor((r + 0.5) * h / g.rows));
    for (int col = 0; col < g.columns; ++col) {
      const int x = static_cast<int>(std::floor((col + 0.5) * w / g.columns));
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // Counts sea and no-data points too; the half-land rule needs them in the total.
      ++all[i];
      if (kinds[static_cast<std::size_t>(col)] == PointKind::kLand) {
        ++land[i];
        sum[i] += heights[static_cast<std::size_t>(col)];
      }
    }
  }
  double per_north = 0, per_east = 0;
  // The latitude midway between the first and last rows; one pair of lengths serves the whole
  // grid.
  GroundMetres(g.north_lat - (g.rows - 1) * g.lat_step / 2, &per_north, &per_east);
  // The ground width of the whole grid shared among the picture's columns, so it holds even when a
  // cell is not a whole number of points wide.
  const double dx = g.columns * g.lon_step * per_east / w;
  const double dy = g.rows * g.lat_step * per_north / h;
  {
    // The enclosing block closes the stream, so the file is complete before gdaldem opens it.
    std::ofstream asc(dir.path() / "grid.asc");
    // Seventeen digits bring a double back exactly, so the text adds no rounding to the slopes.
    asc.precision(17);
    // Separate dx and dy, as the cells need not be square.
    asc << "ncols " << w << "\nnrows " << h << "\nxllcorner 0\nyllcorner 0\ndx " << dx << "\ndy "
        << dy << "\nNODATA_value -99999\n";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * w + x;
        // Doubling the count keeps the half exact in integers: 2 of 4 is land, 1 of 3 is not. The
        // test for more than zero keeps a cell without land from dividing by zero.
        asc << (land[i] > 0 && 2 * land[i] >= all[i] ? sum[i] / land[i] : -99999.0)
            << (x + 1 < w ? ' ' : '\n');
      }
    }
  }
  const std::string reference = (dir.path() / "reference.raw").string();
  // Light from the north-west at 45 degrees. The ENVI format gives a bare file of one byte per
  // cell, which is why its size is compared with the number of cells and its bytes are indexed
  // directly.
  const ProgramOutcome gdal = RunProgram(
      "/usr/bin/gdaldem", {"hillshade", "-q", "-az", "315", "-alt", "45", "-z", relief[1].str(),
                           "-of", "ENVI", (dir.path() / "grid.asc").string(), reference});
  ASSERT_EQ(gdal.status, 0) << gdal.err;
  const std::string shade = testing::ReadFileBytes(reference);
  ASSERT_EQ(shade.size(), sum.size());

  // Where gdaldem shades (it leaves the edges and every cell beside no data out), the grey
  // levels agree to rounding; and the picture is black exactly where the grid has no land.
  int compared = 0, close = 0, largest = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      // In the shade layer the first of a pixel's three bytes stands for its grey level.
      const int mine = png.rgb[3 * i];
      const bool is_land = land[i] > 0 && 2 * land[i] >= all[i];
      // Zero is kept for cells that are not land, so even the darkest land must be at least 1.
      ASSERT_EQ(mine != 0, is_land) << "pixel " << x << "," << y;
      const int theirs = static_cast<unsigned char>(shade[i]);
      // Zero is gdaldem's no-data value, so there is no shade to compare with.
      if (theirs == 0) continue;
      ++compared;
      const int difference = std::abs(mine - theirs);
      largest = std::max(largest, difference);
      if (difference <= 1) ++close;
    }
  }
  // Keeps the test from passing on a handful of cells, or on none.
  EXPECT_GT(compared, w * h / 2);
  // Multiplied before dividing to stay in integers: of 40,000 cells compared, 39,600 must be
  // within one level.
  EXPECT_GE(close, compared * 99 / 100) << compared << " compared";
  EXPECT_LE(largest, 3);
}

// The case's name becomes part of the test's name, so it may hold letters and digits but no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Samples, ShadingAgainstGdal,
    ::testing::Values(GdalCase{"Dem10m", "fgd/FG-GML-533945-DEM10B-20161001.zip", 250},
                      GdalCase{"Dem5mWithNoData", "fgd/FG-GML-533945-DEM5A-20161001.zip", 300}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tolven-convert --preview: results and refusals

TEST(PreviewCommand, WritesTheSamePictureAloneAndBesideAnExport) {
  TempDir dir;
  const std::string ridge = kSamples + "ridge-2x2/";
  const std::vector<std::string> tiles = {ridge + "533935.mem", ridge + "533936.mem",
                                          ridge + "533945.mem", ridge + "533946.mem"};
  const std::string alone = (dir.path() / "alone.png").string();
  // With -q a successful run must leave the error output empty; the second run leaves it out
  // because its report is checked.
  std::vector<std::string> arguments = {"-q", "--preview", alone, "--preview-size", "320"};
  arguments.insert(arguments.end(), tiles.begin(), tiles.end());
  const ProgramOutcome first = Convert(arguments);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const Png picture = ReadPng(alone);
  EXPECT_EQ(picture.width, 320);
  EXPECT_GT(picture.height, 200);

  const std::string beside = (dir.path() / "beside.png").string();
  const std::string obj = (dir.path() / "ridge.obj").string();
  arguments = {"--format", "obj", "-o", obj, "--preview", beside, "--preview-size", "320"};
  arguments.insert(arguments.end(), tiles.begin(), tiles.end());
  const ProgramOutcome both = Convert(arguments);
  ASSERT_EQ(both.status, 0) << both.err;
  // Four tiles in a square, two of 200 points each way.
  EXPECT_NE(both.err.find("preview: 400 x 400 points"), std::string::npos) << both.err;
  EXPECT_GT(std::filesystem::file_size(obj), 1000000u);
  // Equal files, not just equal pixels: the export beside it must not change the size, the colours
  // or the encoding.
  EXPECT_EQ(testing::ReadFileBytes(beside), testing::ReadFileBytes(alone));
}

TEST(PreviewCommand, ReportsTheGridsFacts) {
  TempDir dir;
  const ProgramOutcome run = Convert(
      {"--preview", (dir.path() / "coast.png").string(), kSamples + "coast-1x1/503366.mem"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("200 x 200 points, 1.5\" x 2.25\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Tokyo"), std::string::npos);
  // No size was given, so this is the default width.
  EXPECT_NE(run.err.find("preview 1000 x "), std::string::npos);
  // Two digits before the point: the sea's share must lie between 10.0 and 99.9 percent.
  EXPECT_TRUE(std::regex_search(run.err, std::regex("sea [1-9][0-9]\\.[0-9]%"))) << run.err;
}

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // "OUT" is the preview's path, "IN" the tile sample
  const char* says;
};

class PreviewRefusals : public ::testing::TestWithParam<Refusal> {};

// The placeholders are replaced where they are a whole argument, so a form such as "--preview="
// passes through as written.
TEST_P(PreviewRefusals, RefusesWithStatus2AndWritesNothing) {
  const Refusal& refusal = GetParam();
  TempDir dir;
  const std::string tile = kSamples + "coast-1x1/503366.mem";
  const std::string out = (dir.path() / "out.png").string();
  std::vector<std::string> arguments;
  for (const std::string& argument : refusal.arguments) {
    arguments.push_back(argument == "OUT" ? out : argument == "IN" ? tile : argument);
  }
  const ProgramOutcome run = Convert(arguments);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find(refusal.says), std::string::npos) << run.err;
  // Holds for the cases that name no preview path as well: a refused command leaves no picture
  // behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// The sizes cover both ends of the range, with 16385 one above the largest, and text that a
// lenient number parser would accept in part, such as 12.5 or 0x100. "--preview-size=" is the way
// to give an empty value.
INSTANTIATE_TEST_SUITE_P(
    Widths, PreviewRefusals,
    ::testing::Values(
        Refusal{"Zero", {"--preview", "OUT", "--preview-size", "0", "IN"}, "--preview-size must"},
        Refusal{"Negative", {"--preview", "OUT", "--preview-size", "-5", "IN"}, "--preview-size"},
        Refusal{"Fraction", {"--preview", "OUT", "--preview-size", "12.5", "IN"}, "--preview-size"},
        Refusal{"Hex", {"--preview", "OUT", "--preview-size", "0x100", "IN"}, "--preview-size"},
        Refusal{"Words", {"--preview", "OUT", "--preview-size", "wide", "IN"}, "--preview-size"},
        Refusal{"Empty", {"--preview", "OUT", "--preview-size=", "IN"}, "--preview-size"},
        Refusal{
            "AboveTheLargest", {"--preview", "OUT", "--preview-size", "16385", "IN"}, "1 to 16384"},
        Refusal{
            "Huge", {"--preview", "OUT", "--preview-size", "99999999999", "IN"}, "--preview-size"},
        Refusal{"SizeWithoutPreview", {"--preview-size", "500", "IN"}, "applies with --preview"},
        Refusal{"NoPath", {"--preview=", "IN"}, "--preview needs a file name"},
        Refusal{"WithList", {"--preview", "OUT", "--list", "IN"}, "--list"},
        Refusal{"SameAsOutput",
                {"--preview", "OUT", "--format", "obj", "-o", "OUT", "IN"},
                "same file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Works on copies in a temporary folder, so a run that did overwrite its input would not spoil the
// samples. The third and fourth cases name just the folder, so the clash shows only once the
// folder has been searched.
TEST(PreviewCommand, APreviewPathThatIsAnInputIsRefused) {
  TempDir dir;
  // A tile named directly, an FGD file named directly, and an FGD file found in a folder.
  const std::string tile =
      dir.Write("503366.mem", testing::ReadFileBytes(kSamples + "coast-1x1/503366.mem"));
  const std::filesystem::path folder = dir.path() / "fgd";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(kSamples + "fgd/FG-GML-5339-45-00-DEM5A-20161001.xml",
                             folder / "FG-GML-5339-45-00-DEM5A-20161001.xml");
  const std::string xml = (folder / "FG-GML-5339-45-00-DEM5A-20161001.xml").string();
  // The contents are kept from before the runs, to show afterwards that not a byte of the inputs
  // changed.
  const std::string before_tile = testing::ReadFileBytes(tile);
  const std::string before_xml = testing::ReadFileBytes(xml);
  struct Case {
    std::vector<std::string> arguments;
  };
  for (const Case& c : {Case{{"--preview", tile, tile}}, Case{{"--preview", xml, xml}},
                        Case{{"--preview", xml, folder.string()}},
                        Case{{"--format", "obj", "-o", (dir.path() / "a.obj").string(), "--preview",
                              xml, folder.string()}}}) {
    const ProgramOutcome run = Convert(c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments[1] << ": " << run.err;
    EXPECT_NE(run.err.find("--preview: "), std::string::npos) << run.err;
  }
  EXPECT_EQ(testing::ReadFileBytes(tile), before_tile);
  EXPECT_EQ(testing::ReadFileBytes(xml), before_xml);
  // The last case also asks for an export; the refusal has to come before that is written.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.obj"));
}

TEST(PreviewCommand, AFailedPreviewLeavesTheOlderFileAsItWas) {
  // An FGD DEM file cut short in its tuple list.
  TempDir dir;
  const std::string whole =
      testing::ReadFileBytes(kSamples + "fgd/FG-GML-5339-45-00-DEM5A-20161001.xml");
  const std::size_t tuples = whole.find("<gml:tupleList>");
  // Without this check a missing tag would make the position wrap round, and the cut would fall
  // near the start of the file.
  ASSERT_NE(tuples, std::string::npos);
  // The 2,000 bytes past the tag leave the header whole and the heights begun, so the input is
  // recognised and the failure comes while its points are read.
  const std::string cut =
      dir.Write("FG-GML-5339-45-00-DEM5A-20161001.xml", whole.substr(0, tuples + 2000));
  const std::string older = dir.Write("older.png", "an older picture");
  const ProgramOutcome run = Convert({"--preview", older, cut});
  // Any failing status will do here; the point is what stays on the disk.
  EXPECT_NE(run.status, 0) << run.err;
  EXPECT_EQ(testing::ReadFileBytes(older), "an older picture");
  // Nothing else is left in the folder (no staged file).
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  // The shortened input and the older picture.
  EXPECT_EQ(files, 2);

  // A picture that cannot be written (a full device) fails with the reason.
  const ProgramOutcome full =
      Convert({"--preview", "/dev/full", kSamples + "coast-1x1/503366.mem"});
  // Writing to /dev/full fails as on a disk without space. This is status 1, unlike the status 2
  // of a refused command line.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
}

TEST(PreviewCommand, RefusesWhatAnExportOfTheSameInputsRefuses) {
  // Each bad input or option given once to an export and once to a preview: the same status and
  // the same message.
  TempDir dir;
  const std::string fgd = kSamples + "fgd/FG-GML-5339-45-00-DEM5A-20161001.xml";
  const std::string tile = kSamples + "coast-1x1/503366.mem";
  const std::string text = dir.Write("notes.txt", "not elevation data\n");
  // The last entry is the temporary folder itself, which holds the text file but no elevation
  // data.
  const std::vector<std::vector<std::string>> inputs = {
      {(dir.path() / "missing.mem").string()},
      {"--elevation", "exact", fgd},
      {"--bbox", "10,10,11,11", fgd},
      {"--step", "0", fgd},
      {"--resolution", "7", fgd},
      {"--strict", text},
      {tile, fgd},
      {"--sea", "x", tile},
      {(dir.path()).string()},
  };
  for (const std::vector<std::string>& input : inputs) {
    // The two commands differ just in what they ask to be written; the input is appended to both
    // unchanged.
    std::vector<std::string> exporting = {"--format", "obj", "-o",
                                          (dir.path() / "out.obj").string()};
    std::vector<std::string> previewing = {"--preview", (dir.path() / "out.png").string()};
    exporting.insert(exporting.end(), input.begin(), input.end());
    previewing.insert(previewing.end(), input.begin(), input.end());
    const ProgramOutcome exported = Convert(exporting);
    const ProgramOutcome previewed = Convert(previewing);
    EXPECT_NE(exported.status, 0) << input.front();
    EXPECT_EQ(previewed.status, exported.status) << input.front() << ": " << previewed.err;
    // The texts must match in full, so a message may not mention the export or the preview, nor
    // the path of either.
    EXPECT_EQ(previewed.err, exported.err) << input.front();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));
  }
}

}  // namespace
}  // namespace tolven::preview
