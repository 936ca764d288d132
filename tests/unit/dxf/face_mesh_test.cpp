// The 3DFACE writer: the worked examples, counts by grid, seams and the stop cases.
#include <gtest/gtest.h>

#include "dxf_test_support.h"
#include "support/tile_fixture.h"

namespace tolven::testing {
namespace {

const std::string kOpening = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
const std::string kClosing = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

ConversionOptions Options(int density, std::string name = "NAME", std::string ratio = "100") {
  ConversionOptions options;
  options.density = static_cast<Density>(density);
  options.name = std::move(name);
  options.ratio = std::move(ratio);
  return options;
}

// The worked example: one tile at density 1/4 with 12, 15, 14 and 11 m around the first cell.
GridFieldFunction WorkedExampleField() {
  return [](int, int, int line, int k) {
    if (line == 0 && k == 0) return ElevationField(12);
    if (line == 0 && k == 4) return ElevationField(15);
    if (line == 4 && k == 4) return ElevationField(14);
    if (line == 4 && k == 0) return ElevationField(11);
    return ElevationField((line + k) % 50);
  };
}

TEST(FaceMesh, WorkedExampleOneTileAtQuarterDensity) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1, WorkedExampleField());
  WriterOutput out = RunWriter(tiles, Options(2));
  ASSERT_EQ(out.result.status, ExportStatus::kComplete);

  const std::string first_face =
      "  0\r\n3DFACE\r\n  8\r\nNAME\r\n"
      " 10\r\n0.000000\r\n 20\r\n-0.000000\r\n 30\r\n12000.000000\r\n"
      " 11\r\n200000.000000\r\n 21\r\n-0.000000\r\n 31\r\n15000.000000\r\n"
      " 12\r\n200000.000000\r\n 22\r\n-200000.000000\r\n 32\r\n14000.000000\r\n"
      " 13\r\n0.000000\r\n 23\r\n-200000.000000\r\n 33\r\n11000.000000\r\n";
  EXPECT_EQ(out.bytes.substr(0, kOpening.size() + first_face.size()), kOpening + first_face);

  const std::vector<std::string> lines = SplitLines(out.bytes);
  ASSERT_EQ(lines.size(), 67236u);
  EXPECT_EQ(CountOccurrences(out.bytes, "3DFACE\r\n"), 2401);
  // The last face: X 9600 to 9800 m, Y 9600 to 9800 m; then the closing lines.
  const std::size_t last = lines.size() - 4 - 28;
  EXPECT_EQ(lines[last + 1], "3DFACE");
  EXPECT_EQ(lines[last + 5], "9600000.000000");
  EXPECT_EQ(lines[last + 7], "-9600000.000000");
  EXPECT_EQ(lines[last + 11], "9800000.000000");
  EXPECT_EQ(lines[last + 19], "-9800000.000000");
  EXPECT_EQ(out.bytes.substr(out.bytes.size() - kClosing.size()), kClosing);

  // 49 line pairs, each advancing by columns x step; the bar ends at 196 of 200.
  EXPECT_EQ(out.host.deltas, std::vector<int>(49, 4));
  EXPECT_EQ(out.host.position, 196);
  EXPECT_EQ(out.host.pumps, 2401);
  // Busy before the tiles open; idle while they are still open; then closed; flag stays 1.
  EXPECT_EQ(out.host.events, (std::vector<std::string>{"busy(closed)", "flag=1", "idle(open)"}));
  EXPECT_FALSE(tiles.streams_open());
  EXPECT_EQ(out.host.flag, 1);
}

struct CountCase {
  const char* label;
  int rows, columns, density;
  long long faces, progress;
};

TEST(FaceMesh, CountsOfCompleteExports) {
  const CountCase kCases[] = {
      {"1x1 at 1/1", 1, 1, 0, 39601, 199},    {"1x1 at 1/2", 1, 1, 1, 99 * 99, 198},
      {"2x2 at 1/2", 2, 2, 1, 39601, 796},    {"1x2 at 1/1", 1, 2, 0, 199 * 399, 398},
      {"3x1 at 1/4", 3, 1, 2, 149 * 49, 596},
  };
  for (const CountCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    TileSet tiles = MakeGrid(dir, c.rows, c.columns);
    WriterOutput out = RunWriter(tiles, Options(c.density));
    EXPECT_EQ(out.result.status, ExportStatus::kComplete);
    EXPECT_EQ(CountOccurrences(out.bytes, "3DFACE\r\n"), c.faces);
    EXPECT_EQ(CountLines(out.bytes), 8 + 28 * c.faces);
    EXPECT_EQ(out.host.pumps, c.faces);
    EXPECT_EQ(out.host.position, c.progress);
  }
}

// Field text that names its tile and place: "RCLLK" is not a number, so use elevations that
// encode them: tile row * 1000 + tile column * 500 + line (metres), distinct per tile and line.
std::string SeamField(int row, int column, int line, int k) {
  return ElevationField(row * 1000 + column * 500 + line + (k == 0 ? 300 : k == 199 ? 400 : 0));
}

TEST(FaceMesh, FacesJoinTileColumnsAndTileRows) {
  {
    SCOPED_TRACE("one tile row of two tiles at 1/1: face 199 spans the column seam");
    TempDir dir;
    TileSet tiles = MakeGrid(dir, 1, 2, SeamField);
    const std::vector<std::string> lines = SplitLines(RunWriter(tiles, Options(0)).bytes);
    const std::size_t face = 4 + 28 * 199;           // the 200th face of the first strip
    EXPECT_EQ(lines[face + 5], "9950000.000000");    // X of corner 1: 199 x 50 m
    EXPECT_EQ(lines[face + 9], "400000.000000");     // Z1: west tile, value 199, line 0
    EXPECT_EQ(lines[face + 11], "10000000.000000");  // X of corner 2
    EXPECT_EQ(lines[face + 15], "800000.000000");    // Z2: east tile, value 0, line 0
    EXPECT_EQ(lines[face + 21], "801000.000000");    // Z3: east tile, value 0, line 1
    EXPECT_EQ(lines[face + 27], "401000.000000");    // Z4: west tile, value 199, line 1
  }
  {
    SCOPED_TRACE("two tile rows at 1/2: pair 100 joins line 198 with line 0 of the row below");
    TempDir dir;
    TileSet tiles = MakeGrid(dir, 2, 2, SeamField);
    const std::vector<std::string> lines = SplitLines(RunWriter(tiles, Options(1)).bytes);
    const std::size_t face = 4 + 28 * (99 * 199 + 1);  // pair 99 (A = 198), face 1
    EXPECT_EQ(lines[face + 7], "-9900000.000000");     // running Y 9900 m
    EXPECT_EQ(lines[face + 9], "198000.000000");       // Z1: north-west tile, line 198
    EXPECT_EQ(lines[face + 19], "-10000000.000000");   // running Y + 100 m
    EXPECT_EQ(lines[face + 21], "1000000.000000");     // Z3: south-west tile, line 0
    // The running Y goes on across the seam: the next pair starts at 10000 m.
    EXPECT_EQ(lines[4 + 28 * 100 * 199 + 7], "-10000000.000000");
  }
}

TEST(FaceMesh, RatioStretchesXOnly) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1);
  for (const auto& [ratio, x2] :
       {std::pair{"100", "50000.000000"}, std::pair{"200", "100000.000000"},
        std::pair{"115", "57500.000000"}, std::pair{"", "0.000000"}}) {
    SCOPED_TRACE(ratio);
    const std::vector<std::string> lines =
        SplitLines(RunWriter(tiles, Options(0, "L", ratio)).bytes);
    EXPECT_EQ(lines[4 + 11], x2);               // X of corner 2
    EXPECT_EQ(lines[4 + 19], "-50000.000000");  // Y of corner 3: never scaled
  }
}

TEST(FaceMesh, AbortAfterTheFirstFaceEndsTheFileWellFormed) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 2, 2);
  WriterOutput complete = RunWriter(tiles, Options(1));
  WriterOutput out = RunWriter(tiles, Options(1), /*abort_at=*/1);
  EXPECT_EQ(out.result.status, ExportStatus::kAborted);
  const std::size_t face_size =
      complete.bytes.find("  0\r\n3DFACE", kOpening.size() + 1) - kOpening.size();
  EXPECT_EQ(out.bytes, complete.bytes.substr(0, kOpening.size() + face_size) + kClosing);
  EXPECT_EQ(out.host.deltas, std::vector<int>{4});  // the aborted pair still advances the bar
  EXPECT_EQ(out.host.pumps, 1);
  EXPECT_EQ(out.host.flag, 0);
  EXPECT_EQ(out.host.events, (std::vector<std::string>{"busy(closed)", "flag=1", "idle(open)"}));
  EXPECT_FALSE(tiles.streams_open());
}

TEST(FaceMesh, AbortInTheLastPumpStillReportsTheCompleteFile) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1);
  WriterOutput out = RunWriter(tiles, Options(2), /*abort_at=*/2401);
  EXPECT_EQ(out.result.status, ExportStatus::kComplete);
  EXPECT_EQ(out.bytes, RunWriter(tiles, Options(2)).bytes);
  EXPECT_EQ(out.host.flag, 0);
}

}  // namespace
}  // namespace tolven::testing
