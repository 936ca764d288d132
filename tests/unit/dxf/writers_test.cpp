// Both writers against the plain reference writer, byte for byte, and how they end on Abort, on
// a failed write and on a tile that cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dxf/dxf_messages.h"
#include "dxf_test_support.h"
#include "support/tile_fixture.h"
#include "tiles/tile_messages.h"

namespace tolven::testing {
namespace {

// Fields that real tiles do not hold but that the writers must still take as they stand.
std::string OddField(int row, int column, int line, int k) {
  // Each text is five characters wide, like the ordinary fields, so the values after it keep their
  // places in the line.
  static const char* const kOdd[] = {"-9999", " 1.25", "9e99 ", "-nan ", "inf  ", "  -0 ", "abcde",
                                     "     ", "-0012", "01234", "12345", "-9999", "   7."};
  if ((line + k) % 5 == 0) return kOdd[(row + column + line * 3 + k) % 13];
  return VariedField(row, column, line, k);
}

// The entries are filled by position, so the member order matters. The two defaulted members come
// last, which lets ordinary cases leave them out. Surface 0 means faces and 1 means Bezier;
// density 0, 1 and 2 mean steps of 1, 2 and 4.
struct Case {
  const char* label;
  int rows, columns;
  int surface, density;
  const char* ratio;
  const char* sea;
  const char* name;
  GridFieldFunction field = VariedField;
  int data_lines = 200;
};

// The abort test picks entries 2 and 11 by index and relies on their grid sizes, so new cases
// belong at the end. Labels must stay distinct after punctuation becomes an underscore, because
// they turn into test names.
const Case kCases[] = {
    {"faces 1x1 1/1", 1, 1, 0, 0, "100", "-9999", "NAME"},
    {"faces 2x2 1/2 ratio 115", 2, 2, 0, 1, "115", "0", ""},
    {"faces 2x3 1/4 ratio 120.5", 2, 3, 0, 2, "120.5", "", "\x95\x78\x8e\x6d"},
    {"faces 3x1 1/1 ratio 150%", 3, 1, 0, 0, "150%", "-", "a\r\nb"},
    {"faces 1x2 1/2 empty ratio", 1, 2, 0, 1, "", "12345", "L"},
    {"faces odd fields", 2, 2, 0, 0, "190", "-9999", "L", OddField},
    {"faces short tiles", 2, 1, 0, 1, "100", "-9999", "L", VariedField, 57},
    {"faces ratio 1e300", 1, 1, 0, 2, "1e300", "-9999", "L"},
    {"bezier 1x1 1/2", 1, 1, 1, 1, "100", "-9999", "NAME"},
    {"bezier 2x2 1/4 ratio 115", 2, 2, 1, 2, "115", "0", ""},
    {"bezier 1x2 1/2 ratio 190", 1, 2, 1, 1, "190", "-9999", "L"},
    {"bezier 3x2 1/4 ratio 200", 3, 2, 1, 2, "200", "", "\x95\x78\x8e\x6d"},
    {"bezier odd fields", 1, 2, 1, 0, "165", "-", "x\ny", OddField},
    {"bezier short tiles", 1, 1, 1, 2, "140", "-9999", "L", VariedField, 3},
};

ConversionOptions OptionsOf(const Case& c) {
  ConversionOptions options;
  options.surface_type = static_cast<SurfaceType>(c.surface);
  options.density = static_cast<Density>(c.density);
  options.ratio = c.ratio;
  options.sea_value = c.sea;
  options.name = c.name;
  return options;
}

class WritersMatchReference : public ::testing::TestWithParam<Case> {};

// Runs both writers over the same TileSet, one after the other, which works only if the first run
// leaves the streams ready to be opened again. Each run gets its own host, so pumps, deltas and
// events can be compared too.
TEST_P(WritersMatchReference, ByteForByte) {
  const Case& c = GetParam();
  TempDir dir;
  TileSet tiles = MakeGrid(dir, c.rows, c.columns, c.field, c.data_lines);
  WriterOutput real = RunWriter(tiles, OptionsOf(c));
  WriterOutput naive = RunNaive(tiles, OptionsOf(c));
  EXPECT_EQ(real.result.status, ExportStatus::kComplete);
  // Stops on a length mismatch, which prints just two numbers. The contents are then compared
  // inside EXPECT_TRUE, since EXPECT_EQ would print both complete files on a failure.
  ASSERT_EQ(real.bytes.size(), naive.bytes.size());
  EXPECT_TRUE(real.bytes == naive.bytes);
  EXPECT_EQ(real.host.deltas, naive.host.deltas);
  EXPECT_EQ(real.host.pumps, naive.host.pumps);
  EXPECT_EQ(real.host.events, naive.host.events);
  // Two line ends in a row mean an empty line, and the layer line is the one that can be empty. A
  // name made of breaks and letters, such as "a\r\nb", still gives text.
  EXPECT_EQ(real.bytes.find("\r\n\r\n") != std::string::npos, std::string(c.name).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WritersMatchReference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores: "faces 1x1
                           // 1/1" becomes "faces_1x1_1_1". The cast keeps a negative char away
                           // from isalnum, where it would be undefined.
                           for (const char* p = info.param.label; *p != '\0'; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Aborts at chosen pumps and expects the output and host calls of the reference writer.
TEST(Writers, AbortInAnyPumpGivesTheReferenceTail) {
  const Case& faces = kCases[2];    // 2x3 at 1/4: 99 x 149 faces
  const Case& bezier = kCases[11];  // 3x2 at 1/4: 448 x 100 point pumps
  for (const Case* c : {&faces, &bezier}) {
    // For the faces, 149 is the last pump of the first strip and 150 the first of the second;
    // 14750 and 14751 are the last two of the run. For the Bezier mesh, 44799 is the last pump but
    // one. The faces never reach 44799, so that run completes.
    for (long long abort_at : {1LL, 2LL, 148LL, 149LL, 150LL, 5000LL, 14750LL, 14751LL, 44799LL}) {
      SCOPED_TRACE(std::string(c->label) + ", abort in pump " + std::to_string(abort_at));
      TempDir dir;
      TileSet tiles = MakeGrid(dir, c->rows, c->columns, c->field, c->data_lines);
      WriterOutput real = RunWriter(tiles, OptionsOf(*c), abort_at);
      WriterOutput naive = RunNaive(tiles, OptionsOf(*c), abort_at);
      // Faces pump once per face. The Bezier mesh pumps once per sampled point in each repeated
      // line: 448 control rows times 100 points, not 298 control columns.
      const long long total_pumps = c->surface == 0 ? 99 * 149 : 448 * 100;
      // An abort in the very last pump leaves nothing to cut off, so the file is complete and is
      // reported so.
      EXPECT_EQ(real.result.status,
                abort_at < total_pumps ? ExportStatus::kAborted : ExportStatus::kComplete);
      EXPECT_TRUE(real.bytes == naive.bytes);
      EXPECT_EQ(real.host.pumps, naive.host.pumps);
      EXPECT_EQ(real.host.deltas, naive.host.deltas);
      EXPECT_EQ(real.host.flag, naive.host.flag);
    }
  }
}

// With nothing but sea in the tile, each Z must come from the sea value. The expected texts show
// that four characters of it count: "-9999" is read as -999 m and "12345" as 1234 m, then scaled
// to millimetres.
TEST(Writers, SeaPointsTakeTheSeaValueText) {
  const auto all_sea = [](int, int, int, int) { return std::string("-9999"); };
  for (const auto& [sea, z] : {std::pair{"-9999", "-999000.000000"}, std::pair{"0", "0.000000"},
                               std::pair{"", "0.000000"}, std::pair{"12345", "1234000.000000"}}) {
    for (int surface : {0, 1}) {
      SCOPED_TRACE(std::string("sea \"") + sea + "\", surface " + std::to_string(surface));
      TempDir dir;
      TileSet tiles = MakeGrid(dir, 1, 1, all_sea);
      ConversionOptions options;
      options.surface_type = static_cast<SurfaceType>(surface);
      options.density = Density::kEveryFourth;
      options.sea_value = sea;
      const std::vector<std::string> lines = SplitLines(RunWriter(tiles, options).bytes);
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // Faces use the four Z codes 30 to 33 and Bezier vertices only 30. The leading space tells
        // a code from a value.
        if (lines[i] == " 30" || lines[i] == " 31" || lines[i] == " 32" || lines[i] == " 33") {
          ASSERT_EQ(lines[i + 1], z) << "line " << i;
        }
      }
    }
  }
}

// Leaves options.name at its default, so this also depends on that default being empty.
TEST(Writers, EmptyNameGivesEmptyLayerLines) {
  for (int surface : {0, 1}) {
    TempDir dir;
    TileSet tiles = MakeGrid(dir, 1, 1);
    ConversionOptions options;
    options.surface_type = static_cast<SurfaceType>(surface);
    options.density = Density::kEveryFourth;
    const std::vector<std::string> lines = SplitLines(RunWriter(tiles, options).bytes);
    long long layers = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      // The padded "  8" is the layer code. The Bezier header also holds a plain "8" as a value,
      // which must not be counted.
      if (lines[i] == "  8") {
        ++layers;
        EXPECT_EQ(lines[i + 1], "");
      }
    }
    // One tile at step 4 has 49 x 49 = 2401 faces with a layer line each. The Bezier mesh has one
    // for the POLYLINE and one for each of its 148 x 148 vertices.
    EXPECT_EQ(layers, surface == 0 ? 2401 : 1 + 148 * 148);
  }
}

TEST(Writers, FailedWriteStopsAtOnceAndIsNeverReportedAsSuccess) {
  for (int surface : {0, 1}) {
    SCOPED_TRACE(surface == 0 ? "faces" : "bezier");
    TempDir dir;
    TileSet tiles = MakeGrid(dir, 2, 2);
    ConversionOptions options;
    options.surface_type = static_cast<SurfaceType>(surface);
    const WriterOutput complete = RunWriter(tiles, options);
    // The sink takes 3000 bytes, which ends among the entities, after the opening lines and long
    // before the end of the file.
    const std::size_t fail_after = 3000;
    WriterOutput out = RunWriter(tiles, options, 0, fail_after);
    EXPECT_EQ(out.result.status, ExportStatus::kWriteFailed);
    EXPECT_EQ(out.result.message.text, dxf_messages::kCannotWriteDxf);
    EXPECT_FALSE(out.result.message.reason.empty());
    // What reached the sink is the beginning of the right file, and the export stopped within
    // about one buffer's worth of output, not at the end of the grid.
    EXPECT_EQ(out.bytes, complete.bytes.substr(0, fail_after));
    // Pumps may go on while output is still being buffered, so the check allows a margin instead
    // of an exact count.
    EXPECT_LT(out.host.pumps, complete.host.pumps / 4);
    EXPECT_EQ(out.host.events, (std::vector<std::string>{"busy(closed)", "flag=1", "idle(open)"}));
    EXPECT_FALSE(tiles.streams_open());
  }
}

// Covers a failure that shows up only when the final bytes are handed over. A sink one byte too
// small must fail, while one of exactly the file's size must succeed, which pins the limit from
// both sides.
TEST(Writers, FailureOnTheLastBytesIsReported) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1);
  ConversionOptions options;
  options.density = Density::kEveryFourth;
  const std::size_t size = RunWriter(tiles, options).bytes.size();
  EXPECT_EQ(RunWriter(tiles, options, 0, size - 1).result.status, ExportStatus::kWriteFailed);
  EXPECT_EQ(RunWriter(tiles, options, 0, size).result.status, ExportStatus::kComplete);
}

// The tile disappears after selection, so the failure comes when the writer opens its streams.
// Opening must finish before the first output line: the sink stays empty, no message is pumped,
// and the streams are already closed when the host goes idle.
TEST(Writers, TileThatCannotBeOpenedIsNamedAndNothingIsWritten) {
  for (int surface : {0, 1}) {
    TempDir dir;
    TileSet tiles = MakeGrid(dir, 2, 2);
    // Index 3 is the last of the four tiles, so the three others are still there to be opened.
    const std::string missing = tiles.PathOf(3);
    std::filesystem::remove(missing);
    ConversionOptions options;
    options.surface_type = static_cast<SurfaceType>(surface);
    WriterOutput out = RunWriter(tiles, options);
    EXPECT_EQ(out.result.status, ExportStatus::kTileFailed);
    EXPECT_EQ(out.result.message.text, tile_messages::kCannotOpenTile);
    EXPECT_EQ(out.result.message.path, missing);
    EXPECT_EQ(out.bytes, "");
    EXPECT_EQ(out.host.pumps, 0);
    EXPECT_EQ(out.host.events,
              (std::vector<std::string>{"busy(closed)", "flag=1", "idle(closed)"}));
  }
}

TEST(Writers, TileThatCannotBeReadIsNamed) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 2);
  // A folder in the place of a tile opens but every read fails.
  const std::string broken = tiles.PathOf(1);
  // The file has to go first, because a directory cannot be created under a name that is taken.
  std::filesystem::remove(broken);
  std::filesystem::create_directory(broken);
  WriterOutput out = RunWriter(tiles, ConversionOptions{});
  EXPECT_EQ(out.result.status, ExportStatus::kTileFailed);
  EXPECT_EQ(out.result.message.path, broken);
  EXPECT_FALSE(out.result.message.reason.empty());
  EXPECT_FALSE(tiles.streams_open());
}

// A default TileSet must be turned down before any output, so not even the opening lines of an
// empty drawing appear.
TEST(Writers, EmptyTileSetIsRefused) {
  TileSet tiles;
  WriterOutput out = RunWriter(tiles, ConversionOptions{});
  EXPECT_EQ(out.result.status, ExportStatus::kTileFailed);
  EXPECT_EQ(out.result.message.text, tile_messages::kNoTiles);
  EXPECT_EQ(out.bytes, "");
}

}  // namespace
}  // namespace tolven::testing
