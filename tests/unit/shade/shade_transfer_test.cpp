// The transfer to Shade against the stand-in Shade on the simulated desktop, with real tile files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "shade/shade_link.h"
#include "support/shade/recording_host.h"
#include "support/shade/simulated_desktop.h"
#include "support/shade/stand_in_shade.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

using testing::DialogBehaviour;
using testing::LoggedMessage;
using testing::RecordingHost;
using testing::ShadeMenuCommand;
using testing::ShadePoint;
using testing::ShadeTranscript;
using testing::SimulatedDesktop;
using testing::StandInShade;
using testing::StandInShadeOptions;
using testing::TempDir;

// 地形
constexpr char kTerrainName[] = "\x92\x6e\x8c\x60";

// Field k of data line `line` of a tile tagged `tag`: the line number and a letter for k in the
// four bytes that reach Shade, and a fifth byte that the conversion cuts off.
std::string MarkedField(char tag, int line, int k) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d%c", line, tag + k % 26);
  return std::string(text) + "z";
}

std::string Fixed(double value) {
  // The longest finite double takes 309 digits, a sign, a point, six decimals and the terminator,
  // 318 bytes in all, so "%f" is not cut here.
  char text[512];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// The long default keeps a slow machine from running into the time-out in tests that expect the
// dialogs to come; tests of the time-out pass a short one.
ShadeWaitPolicy FastWait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  ShadeWaitPolicy wait;
  wait.poll_interval = std::chrono::milliseconds(1);
  wait.timeout = timeout;
  return wait;
}

// Shared setup: tiles are written to a temporary directory and selected, Run sends them to a
// StandInShade, and the checks read what StandInShade and the host recorded. Each test builds its
// StandInShade as a local on desktop_, so it is destroyed before the desktop. MarkedTiles must
// come before ExpectGrid, which looks up the tags stored there.
class ShadeTransferTest : public ::testing::Test {
 protected:
  // Writes one tile per code, tagged 'A', 'a', ... in the order given, and selects them.
  TileSet MarkedTiles(const std::vector<std::string>& codes) {
    std::vector<std::string> paths;
    const char tags[] = {'A', 'a'};
    for (std::size_t i = 0; i < codes.size(); ++i) {
      // Neighbours in the list get different tags. With 533935, 533936, 533945 and 533946 both
      // western tiles get 'A' and both eastern ones 'a', so that case tells columns apart; rows
      // are told apart by the cases with two rows of one tile.
      const char tag = tags[i % 2];
      tag_of_[codes[i]] = tag;
      paths.push_back(dir_.Write(codes[i] + ".mem",
                                 testing::TileFileBytes(codes[i], "map", [tag](int line, int k) {
                                   return MarkedField(tag, line, k);
                                 })));
    }
    return Select(paths);
  }

  // Takes the raw file contents, which must carry code 533946 to match the file name. No tag is
  // stored, so ExpectGrid cannot be used on such a tile.
  TileSet TileOf(const std::string& bytes) { return Select({dir_.Write("533946.mem", bytes)}); }

  TileSet Select(const std::vector<std::string>& paths) {
    TileSelection selection = SelectTiles(paths);
    // ASSERT_TRUE needs a function returning void, so a refused selection is only recorded as a
    // failure and the test goes on with the tiles that came back.
    EXPECT_TRUE(selection.accepted);
    return std::move(selection.tiles);
  }

  ShadeResult Run(StandInShade& shade, TileSet& tiles, const ConversionOptions& options,
                  const ShadeWaitPolicy& wait = FastWait()) {
    // Goes straight to the main window of the given StandInShade, without the search by title, so
    // other windows on the desktop do not change the target.
    return TransferToShade(desktop_, shade.main_window(), tiles, options, host_, wait);
  }

  // What every run leaves behind: idle again, every tile closed.
  void ExpectCleanEnd(const TileSet& tiles) {
    // The whole history is compared: busy once, then idle once. A missing false or a second true
    // fails as well.
    EXPECT_EQ(host_.busy_states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(tiles.streams_open());
  }

  // Checks every line and point Shade got against the closed formulas (exact for the ratios used
  // with it): X = base X + 50 (200 c + k) ratio, Z = base Z + 50 (200 r + l).
  void ExpectGrid(const ShadeTranscript& got, const TileSet& tiles, const ConversionOptions& o) {
    const int step = DensityStep(o.density);
    const int per_tile = 200 / step;
    const double ratio = HorizontalRatio(o.ratio);
    const double base_x = ReadWholeNumber(o.base_x);
    const double base_z = ReadWholeNumber(o.base_z);
    // Guards the indexing below. A failed ASSERT leaves only this helper, and the calling test
    // carries on with its own checks.
    ASSERT_EQ(got.lines.size(), static_cast<std::size_t>(tiles.rows * per_tile));
    EXPECT_EQ(got.stray_points, 0);
    for (std::size_t l = 0; l < got.lines.size(); ++l) {
      // Splits the line number into tile row and line within the tile. With step 4 a tile has 50
      // lines, so l = 60 gives r = 1 and j = 40, and Z is base Z + 50 * 240 = base Z + 12000.
      const int r = static_cast<int>(l) / per_tile;
      const int j = static_cast<int>(l) % per_tile * step;
      const auto& line = got.lines[l];
      ASSERT_EQ(line.size(), static_cast<std::size_t>(tiles.columns * per_tile)) << "line " << l;
      for (std::size_t p = 0; p < line.size(); ++p) {
        // The same split for the column: with step 4, p = 73 gives c = 1 and k = 23 * 4 = 92, so X
        // is base X + 50 * 292 * ratio, which is 14600 above the base at ratio 1.
        const int c = static_cast<int>(p) / per_tile;
        const int k = static_cast<int>(p) % per_tile * step;
        // The names are read row by row, and their first six characters are the code under which
        // MarkedTiles stored the tag. Going through the name makes the expected tag follow the
        // tile's place in the grid and not its place in the list of codes.
        const char tag =
            tag_of_[std::string(tiles.names[r * tiles.columns + c].view().substr(0, 6))];
        // X comes from a product here, while the transfer adds up steps. The two agree to the last
        // decimal only where the step is exact in binary, as with ratios 0, 1, 1.5 and 2; an
        // inexact ratio such as 1.003 needs its own test.
        const ShadePoint expected{Fixed(base_x + 50.0 * (200 * c + k) * ratio),
                                  MarkedField(tag, j, k).substr(0, 4),
                                  Fixed(base_z + 50.0 * (200 * r + j))};
        ASSERT_EQ(line[p], expected) << "line " << l << " point " << p;
      }
    }
  }

  TempDir dir_;
  SimulatedDesktop desktop_;
  // A test stops a transfer by setting flag to 0 from on_pump. The hooks hold references to locals
  // of the test body, so nothing may pump this host after the body has returned.
  RecordingHost host_;
  // Keyed by the six-digit tile code.
  std::map<std::string, char> tag_of_;
};

TEST_F(ShadeTransferTest, OpeningAndClosingExchangeSendExactlyTheseMessages) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_);
  // Switched on after StandInShade has set itself up, so log[0] is the first message of the
  // transfer.
  desktop_.set_logging(true);
  ConversionOptions options;
  options.name = kTerrainName;
  options.density = Density::kEveryFourth;
  const ShadeResult result = Run(shade, tiles, options);
  ASSERT_EQ(result.status, ShadeStatus::kComplete);
  // The last command is posted, so Run can return before StandInShade has handled it. Without this
  // wait the transcript read further down might lack 32826.
  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));

  const std::vector<LoggedMessage> log = desktop_.log();
  using D = LoggedMessage::Delivery;
  const WindowHandle main = shade.main_window();
  ASSERT_GE(log.size(), 6u);
  // 40037 sent, 32874 posted, the name into 1023, control 1 of the name dialog pressed.
  EXPECT_EQ(log[0].delivery, D::kSent);
  EXPECT_EQ(log[0].window, main);
  EXPECT_EQ(log[0].message, kWmCommand);
  EXPECT_EQ(log[0].wparam, 40037u);
  EXPECT_EQ(log[0].lparam, 0);
  EXPECT_EQ(log[1].delivery, D::kPosted);
  EXPECT_EQ(log[1].window, main);
  EXPECT_EQ(log[1].message, kWmCommand);
  EXPECT_EQ(log[1].wparam, 32874u);
  EXPECT_EQ(log[1].lparam, 0);
  EXPECT_EQ(log[2].delivery, D::kSent);
  EXPECT_EQ(log[2].message, kWmSetText);
  EXPECT_EQ(log[2].wparam, 0u);
  EXPECT_EQ(log[2].text, kTerrainName);
  EXPECT_EQ(log[3].delivery, D::kSent);
  EXPECT_EQ(log[3].message, kWmCommand);
  EXPECT_EQ(log[3].wparam, 1u);
  EXPECT_NE(log[3].lparam, 0);  // the window of control 1, which the dialog has
  // 33372 posted, then 1198 unchecked by BM_SETCHECK alone, then the first line begins.
  EXPECT_EQ(log[4].delivery, D::kPosted);
  EXPECT_EQ(log[4].window, main);
  EXPECT_EQ(log[4].wparam, 33372u);
  EXPECT_EQ(log[4].lparam, 0);
  EXPECT_EQ(log[5].delivery, D::kSent);
  EXPECT_EQ(log[5].message, kBmSetCheck);
  EXPECT_EQ(log[5].wparam, 0u);
  EXPECT_EQ(log[5].lparam, 0);
  const WindowHandle coordinate_dialog = log[6].window;
  EXPECT_EQ(log[6].message, kWmCommand);
  EXPECT_EQ(log[6].wparam, 1202u);
  EXPECT_NE(log[6].lparam, 0);
  // Per line: 1202, Z; per point: X, Y, 1200. Everything reached Shade.
  const std::size_t points = 50 * 50;
  const std::size_t lines = 50;
  // Six opening messages, 50 * 2 for the lines, 2500 * 3 for the points and two closing ones make
  // 7608. An exact count means that one extra or repeated message anywhere fails the test.
  ASSERT_EQ(log.size(), 6 + lines * 2 + points * 3 + 2);
  for (const LoggedMessage& message : log) EXPECT_TRUE(message.reached);
  EXPECT_EQ(log[7].text, "0.000000");  // Z of line 0
  EXPECT_EQ(log[8].text, "0.000000");  // X of point 0
  EXPECT_EQ(log[9].text, "  0A");      // Y of point 0
  EXPECT_EQ(log[10].window, coordinate_dialog);
  EXPECT_EQ(log[10].wparam, 1200u);
  // The closing exchange: control 1 of the coordinate dialog pressed, 32826 posted.
  const LoggedMessage& ok = log[log.size() - 2];
  EXPECT_EQ(ok.delivery, D::kSent);
  EXPECT_EQ(ok.window, coordinate_dialog);
  EXPECT_EQ(ok.message, kWmCommand);
  EXPECT_EQ(ok.wparam, 1u);
  EXPECT_NE(ok.lparam, 0);
  const LoggedMessage& last = log.back();
  EXPECT_EQ(last.delivery, D::kPosted);
  EXPECT_EQ(last.window, main);
  EXPECT_EQ(last.wparam, 32826u);
  EXPECT_EQ(last.lparam, 0);

  const ShadeTranscript got = shade.transcript();
  // The flag beside each number is true for a command that was sent and false for one that was
  // posted, in agreement with the log above.
  EXPECT_EQ(got.commands, (std::vector<ShadeMenuCommand>{
                              {40037, true}, {32874, false}, {33372, false}, {32826, false}}));
  EXPECT_EQ(got.names, (std::vector<std::string>{kTerrainName}));
  EXPECT_EQ(got.checks, (std::vector<int>{0}));
  EXPECT_EQ(got.ends, 1);
  EXPECT_EQ(result.written, 2500);
  EXPECT_EQ(result.lines, 50);
  EXPECT_TRUE(result.message.empty());
  ExpectCleanEnd(tiles);
}

// States which dialogs are open before the transfer and which menu commands must then arrive.
// 40037 and 32826 stay in every row; only the command that would open a dialog already there drops
// out.
struct OpenDialogCase {
  const char* name;
  bool name_open;
  bool coordinate_open;
  std::vector<ShadeMenuCommand> commands;
};
void PrintTo(const OpenDialogCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShadeOpenDialogTest : public ShadeTransferTest,
                            public ::testing::WithParamInterface<OpenDialogCase> {};

TEST_P(ShadeOpenDialogTest, ADialogThatIsAlreadyOpenIsUsedWithoutItsCommand) {
  const OpenDialogCase& c = GetParam();
  TileSet tiles = MarkedTiles({"533946"});
  StandInShadeOptions shade_options;
  shade_options.name_dialog_open_at_start = c.name_open;
  shade_options.coordinate_dialog_open_at_start = c.coordinate_open;
  StandInShade shade(desktop_, shade_options);
  ConversionOptions options;
  options.name = "hill";
  options.density = Density::kEveryFourth;
  ASSERT_EQ(Run(shade, tiles, options).status, ShadeStatus::kComplete);
  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
  const ShadeTranscript got = shade.transcript();
  EXPECT_EQ(got.commands, c.commands);
  // The name must still reach the dialog that was open from the start, so skipping its command
  // does not skip its input.
  EXPECT_EQ(got.names, (std::vector<std::string>{"hill"}));
  EXPECT_EQ(got.PointCount(), 2500);
  EXPECT_EQ(got.ends, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ShadeOpenDialogTest,
    ::testing::Values(
        OpenDialogCase{
            "NameDialogOpen", true, false, {{40037, true}, {33372, false}, {32826, false}}},
        OpenDialogCase{
            "CoordinateDialogOpen", false, true, {{40037, true}, {32874, false}, {32826, false}}},
        OpenDialogCase{"BothOpen", true, true, {{40037, true}, {32826, false}}}),
    [](const ::testing::TestParamInfo<OpenDialogCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ShadeTransferTest, NameDialogOfAnotherProgramIsUsedAsItStands) {
  // A "名前" window that is not Shade's: the name goes to its control 1023 and 32874 is not posted.
  SimulatedDesktop::NewWindow settings;
  settings.title = kShadeNameDialogTitle;
  // Created before the transfer starts, so a search by title finds this window while StandInShade
  // has no name dialog open.
  const WindowHandle other = desktop_.CreateTopLevelWindow(std::move(settings));
  const WindowHandle other_name = desktop_.CreateControl(other, kShadeNameControl);
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_);
  ConversionOptions options;
  options.name = "hill";
  options.density = Density::kEveryFourth;
  ASSERT_EQ(Run(shade, tiles, options).status, ShadeStatus::kComplete);
  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
  EXPECT_EQ(desktop_.WindowText(other_name), "hill");
  const ShadeTranscript got = shade.transcript();
  // StandInShade sees neither the command nor the name, yet its coordinate dialog is used as usual
  // and every point arrives.
  EXPECT_FALSE(got.ReceivedCommand(ShadeNameDialogCommand));
  EXPECT_TRUE(got.names.empty());
  EXPECT_EQ(got.PointCount(), 2500);
}

struct GridCase {
  const char* name;
  std::vector<std::string> codes;
  // Cast to Density: 0 takes every value, 1 every second and 2 every fourth, which gives 200, 100
  // or 50 points per tile line.
  int density;
  const char* ratio;
  const char* base_x;
  const char* base_z;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class ShadeGridTest : public ShadeTransferTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(ShadeGridTest, EveryPointLiesWhereTheFormulasPutIt) {
  const GridCase& c = GetParam();
  TileSet tiles = MarkedTiles(c.codes);
  StandInShade shade(desktop_);
  // Exactly one pump after every point: at each pump of the stream Shade holds one point more.
  long long stream_pumps = 0;
  bool pump_out_of_step = false;
  // Runs inside the transfer at each pump. Point messages are sent and not posted, so StandInShade
  // has already counted the newest point when the pump comes.
  host_.on_pump = [&](long long) {
    const long long received = shade.PointCount();
    if (received == 0) return;  // a pump of the waits for the dialogs
    // The counter goes up once per pump: after the third point both sides are 3. A second pump for
    // one point would compare 3 with 4, and the flag stays set, so a single slip shows at the end
    // of the run.
    if (received != ++stream_pumps) pump_out_of_step = true;
  };
  ConversionOptions options;
  options.density = static_cast<Density>(c.density);
  options.ratio = c.ratio;
  options.base_x = c.base_x;
  options.base_z = c.base_z;
  const ShadeResult result = Run(shade, tiles, options);
  ASSERT_EQ(result.status, ShadeStatus::kComplete);
  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
  const ShadeTranscript got = shade.transcript();
  ExpectGrid(got, tiles, options);

  const int step = DensityStep(options.density);
  // Two by two tiles at step 4 give 4 * 50 * 50 = 10000 points.
  const long long points = static_cast<long long>(tiles.count) * (200 / step) * (200 / step);
  EXPECT_EQ(result.written, points);
  EXPECT_EQ(stream_pumps, points);
  EXPECT_FALSE(pump_out_of_step);
  // The progress bar moves by the step per tile line and ends at 200 per tile.
  EXPECT_EQ(host_.progress, 200 * tiles.count);
  EXPECT_EQ(host_.progress_deltas.size(), static_cast<std::size_t>(tiles.count * 200 / step));
  for (const int delta : host_.progress_deltas) ASSERT_EQ(delta, step);
  // The flag still holds 1 after a run that nobody stopped; the abort tests write 0 into it.
  EXPECT_EQ(host_.flag, 1);
  EXPECT_EQ(got.ends, 1);
  ExpectCleanEnd(tiles);
}

// Some code lists are in reverse grid order, which hands the first tag to the other tile. In
// TwoByTwoWithBase the second column starts at X = 1000 + 10000 * 2 = 21000 and the second row at
// Z = -20000 + 10000 = -10000. RatioZero puts every point at X = 5 while Z still runs from 7 to 7
// + 50 * 196 = 9807.
INSTANTIATE_TEST_SUITE_P(
    Geometry, ShadeGridTest,
    ::testing::Values(GridCase{"OneTileFull", {"533946"}, 0, "100", "0", "0"},
                      GridCase{"Ratio150Full", {"533946"}, 0, "150", "0", "0"},
                      GridCase{"Ratio150Half", {"533946"}, 1, "150", "0", "0"},
                      GridCase{"Ratio150Quarter", {"533946"}, 2, "150", "0", "0"},
                      GridCase{"TwoColumnsQuarter", {"533945", "533946"}, 2, "100", "0", "0"},
                      GridCase{
                          "TwoColumnsQuarterRatio150", {"533946", "533945"}, 2, "150", "0", "0"},
                      GridCase{"TwoRowsFull", {"533936", "533946"}, 0, "100", "0", "0"},
                      GridCase{"TwoRowsHalf", {"533946", "533936"}, 1, "100", "0", "0"},
                      GridCase{"TwoRowsQuarter", {"533936", "533946"}, 2, "100", "0", "0"},
                      GridCase{"NegativeBase", {"533946"}, 1, "100", "-100", "-100"},
                      GridCase{"TwoByTwoWithBase",
                               {"533935", "533936", "533945", "533946"},
                               2,
                               "200",
                               "1000",
                               "-20000"},
                      GridCase{"RatioZero", {"533946"}, 2, "0", "5", "7"}),
    [](const ::testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

TEST_F(ShadeTransferTest, OneTileAtFullDensityRunsFromZeroTo9950InStepsOf50) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_);
  ASSERT_EQ(Run(shade, tiles, ConversionOptions{}).status, ShadeStatus::kComplete);
  // No wait for the last command is needed: lines and points are sent, so they are all in the
  // transcript once Run has returned.
  const ShadeTranscript got = shade.transcript();
  ASSERT_EQ(got.lines.size(), 200u);
  EXPECT_EQ(got.PointCount(), 40000);
  for (std::size_t l = 0; l < got.lines.size(); ++l) {
    const auto& line = got.lines[l];
    ASSERT_EQ(line.size(), 200u);
    EXPECT_EQ(line.front().x, "0.000000");
    EXPECT_EQ(line[1].x, "50.000000");
    // Value 199 lies at 199 * 50. The line ends one step short of 10000, which is where a
    // neighbouring tile would begin.
    EXPECT_EQ(line.back().x, "9950.000000");
    EXPECT_EQ(line.front().z, Fixed(50.0 * static_cast<double>(l)));
  }
  EXPECT_EQ(got.lines.back().front().z, "9950.000000");
}

TEST_F(ShadeTransferTest, SecondTileColumnStartsOneStepAfterTheFirst) {
  TileSet tiles = MarkedTiles({"533945", "533946"});
  StandInShade shade(desktop_);
  ConversionOptions options;
  options.density = Density::kEveryFourth;
  options.ratio = "150";
  ASSERT_EQ(Run(shade, tiles, options).status, ShadeStatus::kComplete);
  const ShadeTranscript got = shade.transcript();
  for (const auto& line : got.lines) {
    ASSERT_EQ(line.size(), 100u);
    // Points are 4 * 50 * 1.5 = 300 apart, so point 49 is at 14700 and point 50 at 15000. The seam
    // between the tiles is one ordinary step, with no point doubled or left out.
    EXPECT_EQ(line[49].x, "14700.000000");
    EXPECT_EQ(line[50].x, "15000.000000");         // base X + 10000 x ratio
    EXPECT_EQ(line[49].y.back(), 'A' + 196 % 26);  // last value of the western tile
    EXPECT_EQ(line[50].y.back(), 'a');             // first value of the eastern tile
  }
}

TEST_F(ShadeTransferTest, XGrowsByRunningSumsNotByIndexTimesSpacing) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_);
  ConversionOptions options;
  // Near 1e12 a double is 2^-13 apart: every addition of the inexact step 200.6 rounds, and the
  // roundings add up to differences that show in six decimals.
  options.density = Density::kEveryFourth;
  options.ratio = "100.3";
  options.base_x = "1000000000000";
  ASSERT_EQ(Run(shade, tiles, options).status, ShadeStatus::kComplete);
  const ShadeTranscript got = shade.transcript();
  // The ratio comes from the same conversion function as in ExpectGrid, because a step that
  // differed in its last bit would add up to other roundings than those under test.
  const double step = 200 * HorizontalRatio("100.3");
  const double base = 1e12;
  double x = base;
  bool sums_differ_from_products = false;
  for (int k = 0; k < 50; ++k) {
    ASSERT_EQ(got.lines[7][k].x, Fixed(x)) << k;
    if (Fixed(x) != Fixed(base + k * step)) sums_differ_from_products = true;
    x = x + step;
  }
  // Without a difference the test could not tell the two ways apart.
  EXPECT_TRUE(sums_differ_from_products);
}

TEST_F(ShadeTransferTest, BaseValuesOfAnyLengthAreFormattedInFull) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_);
  ConversionOptions options;
  options.density = Density::kEveryFourth;
  // Both values lie outside the range of a signed 64-bit integer, so they survive only if they are
  // read as floating point.
  options.base_x = "12345678901234567890";
  options.base_z = "-98765432109876543210";
  ASSERT_EQ(Run(shade, tiles, options).status, ShadeStatus::kComplete);
  const ShadeTranscript got = shade.transcript();
  // The nearest double is printed with all its digits. Doubles of this size are 2048 apart, so the
  // text ends in 7168 and not 7890; for the Z value below they are 16384 apart.
  EXPECT_EQ(got.lines[0][0].x, "12345678901234567168.000000");
  EXPECT_EQ(got.lines[0][0].z, "-98765432109876543488.000000");
  EXPECT_EQ(got.lines[0][0].x, Fixed(12345678901234567890.0));
}

// The five bytes of a field as they stand in the tile file, the text set for the sea, and the Y
// that must reach Shade. Only the first four bytes of either text get through.
struct ElevationCase {
  const char* name;
  const char* field;
  const char* sea;
  const char* y;
};
void PrintTo(const ElevationCase& c, std::ostream* os) { *os << c.name; }

class ShadeElevationTest : public ShadeTransferTest,
                           public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(ShadeElevationTest, YIsTheConvertedTextUnchanged) {
  const ElevationCase& c = GetParam();
  // Value 0 of every line holds the field under test; the rest is ordinary ground.
  TileSet tiles = TileOf(testing::TileFileBytes("533946", "map", [&](int, int k) {
    // Value 0 is in every density's selection, so the field under test is the first point of every
    // line. The second point is then value 4, whose "  120" arrives as "  12".
    return k == 0 ? std::string(c.field) : std::string("  120");
  }));
  StandInShade shade(desktop_);
  ConversionOptions options;
  options.density = Density::kEveryFourth;
  options.sea_value = c.sea;
  ASSERT_EQ(Run(shade, tiles, options).status, ShadeStatus::kComplete);
  const ShadeTranscript got = shade.transcript();
  for (const auto& line : got.lines) {
    ASSERT_EQ(line[0].y, c.y);
    ASSERT_EQ(line[1].y, "  12");
  }
}

// Only the field "-9999" takes the sea text; "-0012" is cut to "-001" like any other number. The
// sea text is not padded either: "0" arrives as one byte and an empty text as an empty Y.
INSTANTIATE_TEST_SUITE_P(
    Fields, ShadeElevationTest,
    ::testing::Values(ElevationCase{"SeaBecomesZero", "-9999", "0", "0"},
                      ElevationCase{"SeaWithDefaultText", "-9999", "-9999", "-999"},
                      ElevationCase{"SeaWithEmptyText", "-9999", "", ""},
                      ElevationCase{"LongSeaTextIsCut", "-9999", "123456", "1234"},
                      ElevationCase{"LeadingSpaceStays", " 1234", "0", " 123"},
                      ElevationCase{"FifthByteIsCut", "01234", "0", "0123"},
                      ElevationCase{"NegativeField", "-0012", "0", "-001"}),
    [](const ::testing::TestParamInfo<ElevationCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ShadeTransferTest, ShortLinesAndMissingLinesGiveShortTexts) {
  // At density 1/2: line 0 ends inside value 4; line 1 is skipped; the file ends after line 2,
  // so every later line reads as empty.
  const std::string bytes = testing::TileHeaderLine("533946", "map") + "\r\n" +
                            "533946000  100  777  200  777  3\r\n" + "533946001\r\n" +
                            "533946002  500\r\n";
  TileSet tiles = TileOf(bytes);
  StandInShade shade(desktop_);
  ConversionOptions options;
  options.density = Density::kEverySecond;
  const ShadeResult result = Run(shade, tiles, options);
  ASSERT_EQ(result.status, ShadeStatus::kComplete);
  const ShadeTranscript got = shade.transcript();
  ASSERT_EQ(got.lines.size(), 100u);
  // Missing data shortens only the Y texts. The grid keeps its full 100 by 100 points, and X runs
  // on to 99 * 100 = 9900 on a line the file does not contain.
  EXPECT_EQ(got.PointCount(), 10000);
  EXPECT_EQ(got.lines[0][0].y, "  10");
  EXPECT_EQ(got.lines[0][1].y, "  20");
  EXPECT_EQ(got.lines[0][2].y, "  3");
  EXPECT_EQ(got.lines[0][3].y, "");
  EXPECT_EQ(got.lines[1][0].y, "  50");
  EXPECT_EQ(got.lines[1][1].y, "");
  EXPECT_EQ(got.lines[2][0].y, "");
  EXPECT_EQ(got.lines[99][99].y, "");
  EXPECT_EQ(got.lines[99][99].x, "9900.000000");
  EXPECT_EQ(host_.progress, 200);
}

// The point after which the abort arrives, then what must be there afterwards: lines begun, points
// received and the position of the progress bar.
struct AbortCase {
  const char* name;
  std::vector<std::string> codes;
  int density;
  long long abort_at_point;
  std::size_t lines;
  long long points;
  long long progress;
};
void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

class ShadeAbortTest : public ShadeTransferTest, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(ShadeAbortTest, StreamStopsAtTheNextTestAndTheClosingExchangeStillRuns) {
  const AbortCase& c = GetParam();
  TileSet tiles = MarkedTiles(c.codes);
  StandInShade shade(desktop_);
  // Abort arrives in the pump after point n.
  host_.on_pump = [&](long long) {
    // Hits in the pump directly after point n. The exact point count below then shows that the
    // flag is looked at before the next point goes out.
    if (shade.PointCount() == c.abort_at_point) host_.flag = 0;
  };
  ConversionOptions options;
  options.density = static_cast<Density>(c.density);
  const ShadeResult result = Run(shade, tiles, options);
  EXPECT_EQ(result.status, ShadeStatus::kAborted);
  EXPECT_TRUE(result.message.empty());
  // The closing exchange must come after an abort too, so that the coordinate dialog does not stay
  // open in Shade.
  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
  const ShadeTranscript got = shade.transcript();
  EXPECT_EQ(got.lines.size(), c.lines);
  EXPECT_EQ(got.PointCount(), c.points);  // no point after the pump that aborted
  EXPECT_EQ(result.written, c.points);
  EXPECT_EQ(host_.progress, c.progress);  // the cut tile line still got its step
  EXPECT_EQ(got.ends, 1);
  // The transfer leaves the 0 in place and does not set the flag back on its way out.
  EXPECT_EQ(host_.flag, 0);
  ExpectCleanEnd(tiles);
}

INSTANTIATE_TEST_SUITE_P(
    Abort, ShadeAbortTest,
    ::testing::Values(AbortCase{"MidSecondLine", {"533946"}, 0, 250, 2, 250, 2},
                      AbortCase{"AtTheFirstPoint", {"533946"}, 0, 1, 1, 1, 1},
                      AbortCase{"InTheWesternTile", {"533945", "533946"}, 0, 50, 1, 50, 1},
                      AbortCase{"InTheEasternTile", {"533945", "533946"}, 0, 250, 1, 250, 2},
                      AbortCase{"MidLineAtHalfDensity", {"533946"}, 1, 150, 2, 150, 4},
                      AbortCase{
                          "AtTheLastPointOfARow", {"533946", "533936"}, 2, 2500, 50, 2500, 200},
                      AbortCase{"AtTheVeryLastPoint", {"533946"}, 2, 2500, 50, 2500, 200}),
    [](const ::testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

// Sets how each dialog behaves and names the one that keeps the transfer waiting.
struct WaitCase {
  const char* name;
  DialogBehaviour name_dialog;
  DialogBehaviour coordinate_dialog;
  const char* title;      // of the dialog that does not come
  bool closing_exchange;  // the coordinate dialog exists, so it is closed all the same
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class ShadeWaitTest : public ShadeTransferTest, public ::testing::WithParamInterface<WaitCase> {
 protected:
  StandInShadeOptions ShadeOptions() const {
    StandInShadeOptions shade_options;
    shade_options.name_dialog = GetParam().name_dialog;
    shade_options.coordinate_dialog = GetParam().coordinate_dialog;
    return shade_options;
  }
  // Checks both sides: the last command and one end where the coordinate dialog exists, neither of
  // them where it does not.
  void ExpectClosingExchange(StandInShade& shade) {
    if (GetParam().closing_exchange) {
      ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
      EXPECT_EQ(shade.transcript().ends, 1);
    } else {
      // Everything the link sent was handled before it returned; only a post could still come.
      EXPECT_FALSE(shade.WaitForCommand(ShadeLastCommand, std::chrono::milliseconds(30)));
      EXPECT_EQ(shade.transcript().ends, 0);
    }
  }
};

TEST_P(ShadeWaitTest, DialogThatNeverComesTimesOutWithAMessage) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_, ShadeOptions());
  const ShadeResult result =
      Run(shade, tiles, ConversionOptions{}, FastWait(std::chrono::milliseconds(60)));
  EXPECT_EQ(result.status, ShadeStatus::kDialogTimedOut);
  // The message must name the dialog that failed to come, so waiting for the wrong one is noticed
  // although the status would be the same.
  EXPECT_EQ(result.message.text, ShadeDialogTimedOutMessage(GetParam().title).text);
  EXPECT_EQ(shade.transcript().PointCount(), 0);
  EXPECT_GT(host_.pumps, 0);  // the main window was kept alive while waiting
  ExpectClosingExchange(shade);
  ExpectCleanEnd(tiles);
}

TEST_P(ShadeWaitTest, AbortDuringTheWaitEndsTheTransferCleanly) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShade shade(desktop_, ShadeOptions());
  // Abort is pressed while the link waits for the dialog under test.
  const bool coordinate = std::string_view(GetParam().title) == kShadeCoordinateDialogTitle;
  // A dialog that is never visible is still created, unlike one that is never created. The hook
  // below needs the difference, because a window that never appears cannot be waited for.
  const bool exists = (coordinate ? GetParam().coordinate_dialog : GetParam().name_dialog) ==
                      DialogBehaviour::kNeverVisible;
  host_.on_pump = [&](long long) {
    if (coordinate && shade.transcript().names.empty()) return;  // still at the name dialog
    // Holds the abort back until the hidden window is there. Aborting earlier would leave open
    // whether a coordinate dialog exists, and with it whether the closing exchange is due.
    if (exists && desktop_.FindWindowByTitle(GetParam().title) == kNoWindow) return;
    host_.flag = 0;
  };
  // With the ten-second default the abort comes long before the time-out, so kAborted can only
  // stem from the flag.
  const ShadeResult result = Run(shade, tiles, ConversionOptions{});  // a long time-out
  EXPECT_EQ(result.status, ShadeStatus::kAborted);
  EXPECT_TRUE(result.message.empty());
  EXPECT_EQ(shade.transcript().PointCount(), 0);
  ExpectClosingExchange(shade);
  ExpectCleanEnd(tiles);
}

// A failure at the name dialog ends the transfer before the coordinate dialog is asked for, so
// both name rows expect no closing exchange although the other dialog would behave normally.
// CoordinateNeverVisible is the one row with a window to close.
INSTANTIATE_TEST_SUITE_P(
    Waits, ShadeWaitTest,
    ::testing::Values(WaitCase{"NameNeverCreated", DialogBehaviour::kNeverCreated,
                               DialogBehaviour::kNormal, kShadeNameDialogTitle, false},
                      WaitCase{"NameNeverVisible", DialogBehaviour::kNeverVisible,
                               DialogBehaviour::kNormal, kShadeNameDialogTitle, false},
                      WaitCase{"CoordinateNeverCreated", DialogBehaviour::kNormal,
                               DialogBehaviour::kNeverCreated, kShadeCoordinateDialogTitle, false},
                      WaitCase{"CoordinateNeverVisible", DialogBehaviour::kNormal,
                               DialogBehaviour::kNeverVisible, kShadeCoordinateDialogTitle, true}),
    [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST_F(ShadeTransferTest, WaitPausesBetweenPollsWithTheGivenInterval) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShadeOptions shade_options;
  shade_options.name_dialog = DialogBehaviour::kNeverCreated;
  StandInShade shade(desktop_, shade_options);
  std::vector<std::chrono::milliseconds> pauses;
  ShadeWaitPolicy wait = FastWait(std::chrono::milliseconds(50));
  wait.poll_interval = std::chrono::milliseconds(7);
  // Replaces the pause to record its length, but still sleeps, so that the pauses take up real
  // time within the 50 ms.
  wait.sleep = [&](std::chrono::milliseconds pause) {
    pauses.push_back(pause);
    std::this_thread::sleep_for(pause);
  };
  EXPECT_EQ(Run(shade, tiles, ConversionOptions{}, wait).status, ShadeStatus::kDialogTimedOut);
  ASSERT_FALSE(pauses.empty());
  // Seven pauses fill 49 ms, and an eighth can begin before the 50 ms are over. A slow machine
  // makes fewer, so there is only an upper limit here.
  EXPECT_LE(pauses.size(), 8u);  // 50 ms of 7 ms pauses, not a busy loop
  for (const auto pause : pauses) EXPECT_EQ(pause, std::chrono::milliseconds(7));
  // Every pause belongs to one poll with its fixed number of pumps. The equality also excludes
  // pumps outside the polls, such as an extra one after the time-out.
  EXPECT_EQ(host_.pumps, static_cast<long long>(pauses.size()) * wait.pumps_per_poll);
}

TEST_F(ShadeTransferTest, ShadeClosingMidTransferGoesUnnoticed) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShadeOptions shade_options;
  // Shade goes away after 20 of the 50 lines, which leaves 1500 points without a receiver.
  shade_options.close_after_points = 1000;
  StandInShade shade(desktop_, shade_options);
  ConversionOptions options;
  options.density = Density::kEveryFourth;
  const ShadeResult result = Run(shade, tiles, options);
  EXPECT_EQ(result.status, ShadeStatus::kComplete);
  // written counts the points handed out and not those received, so it stays at 2500 while the
  // transcript stops at 1000. There is no wait for the last command, as the main window that would
  // take it no longer exists.
  EXPECT_EQ(result.written, 2500);  // the rest went to windows that were gone
  const ShadeTranscript got = shade.transcript();
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.PointCount(), 1000);
  EXPECT_EQ(host_.progress, 200);
  EXPECT_FALSE(desktop_.IsWindow(shade.main_window()));
  ExpectCleanEnd(tiles);
}

TEST_F(ShadeTransferTest, HigherOfTwoShadesReceivesTheTransfer) {
  TileSet tiles = MarkedTiles({"533946"});
  StandInShadeOptions lower_options;
  lower_options.title = "lower - Shade";
  StandInShade lower(desktop_, lower_options);
  StandInShadeOptions higher_options;
  higher_options.title = "higher - Shade";
  StandInShade higher(desktop_, higher_options);  // created later: on top
  // Makes sure of the stacking first; with the order reversed, the checks on the two transcripts
  // would say nothing about the choice.
  ASSERT_EQ(FindShadeWindow(desktop_), higher.main_window());
  ConversionOptions options;
  options.density = Density::kEveryFourth;
  // Calls the transfer directly with the window that was found, because Run would take the main
  // window of a given StandInShade and pass over the search.
  ASSERT_EQ(TransferToShade(desktop_, FindShadeWindow(desktop_), tiles, options, host_, FastWait())
                .status,
            ShadeStatus::kComplete);
  ASSERT_TRUE(higher.WaitForCommand(ShadeLastCommand));
  EXPECT_EQ(higher.transcript().PointCount(), 2500);
  EXPECT_TRUE(lower.transcript().commands.empty());
}

TEST_F(ShadeTransferTest, TileThatCannotBeOpenedEndsBeforeShadeHearsAnything) {
  TileSet tiles = MarkedTiles({"533945", "533946"});
  // Removed only after the selection has accepted it, so the failure happens when the transfer
  // opens its tiles.
  std::filesystem::remove(dir_.path() / "533946.mem");
  StandInShade shade(desktop_);
  desktop_.set_logging(true);
  const ShadeResult result = Run(shade, tiles, ConversionOptions{});
  EXPECT_EQ(result.status, ShadeStatus::kTileFailed);
  EXPECT_EQ(result.message.text, tile_messages::kCannotOpenTile);
  EXPECT_EQ(result.message.path, (dir_.path() / "533946.mem").string());
  // The wording of the reason depends on the system, so only its presence is checked.
  EXPECT_FALSE(result.message.reason.empty());
  // An empty log shows that the tiles are opened before the first message; otherwise Shade would
  // be left with a half-finished exchange. The busy state, however, has already been entered and
  // must be left again.
  EXPECT_TRUE(desktop_.log().empty());
  ExpectCleanEnd(tiles);
}

TEST_F(ShadeTransferTest, EmptyTileSetIsRefusedBeforeAnythingChanges) {
  TileSet tiles;  // as after a cancelled open dialog
  StandInShade shade(desktop_);
  desktop_.set_logging(true);
  // Neither 0 nor 1, so that any write to the flag by the transfer would show.
  host_.flag = 7;
  const ShadeResult result = Run(shade, tiles, ConversionOptions{});
  EXPECT_EQ(result.status, ShadeStatus::kTileFailed);
  EXPECT_EQ(result.message.text, tile_messages::kNoTiles);
  EXPECT_TRUE(desktop_.log().empty());
  // Unlike the tile that cannot be opened, an empty set is turned away before the busy state
  // begins, so ExpectCleanEnd with its true and false does not apply here.
  EXPECT_TRUE(host_.busy_states.empty());
  EXPECT_EQ(host_.flag, 7);
}

}  // namespace
}  // namespace tolven
