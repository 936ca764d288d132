// Opening map data: the list, the name option, the buttons and the progress range of a load, and
// the cancels, refusals and unreadable tiles that change nothing.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "dialog_fixture.h"
#include "tiles/tile_doubts.h"
#include "tiles/tile_messages.h"

namespace tolven::testing {
namespace {

using ::testing::ElementsAre;

// 富士山　北部: the name option stops before the full-width space.
const std::string kFujiNorth = "\x95\x78\x8e\x6d\x8e\x52\x81\x40\x96\x6b\x95\x94";
const std::string kFuji = "\x95\x78\x8e\x6d\x8e\x52";

std::string Padded(std::string text) {
  text.resize(20, ' ');
  return text;
}

TEST_F(DialogTest, LoadListsTheTilesInGridOrderAndTakesTheNameOfTheNorthWesternTile) {
  const std::string p35 = WriteTile("533935", "south west");
  const std::string p36 = WriteTile("533936", "south east");
  const std::string p45 = WriteTile("533945", kFujiNorth);
  const std::string p46 = WriteTile("533946", "north east");
  window_.ClearCalls();
  window_.controls.sea_value = "typed, never saved";  // the load shows the members again
  window_.ScriptTileFiles({p36, p35, p46, p45});
  dialog_.OnOpenMapData();

  EXPECT_THAT(window_.calls(),
              ElementsAre("ChooseTileFiles", "EnableControl 1002 1", "EnableControl 1015 1",
                          "SetProgressRange 0 800", "SetProgressPos 0", "DeleteAllListRows",
                          "InsertListRow 0 533945.mem", "SetListText 0 1 " + Padded(kFujiNorth),
                          "InsertListRow 1 533946.mem", "SetListText 1 1 " + Padded("north east"),
                          "InsertListRow 2 533935.mem", "SetListText 2 1 " + Padded("south west"),
                          "InsertListRow 3 533936.mem", "SetListText 3 1 " + Padded("south east"),
                          "LoadOptionControls"));
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(dialog_.options().name, kFuji);
  EXPECT_EQ(window_.controls.name, kFuji);
  EXPECT_EQ(window_.controls.sea_value, "-9999");
  const TileSet& tiles = dialog_.tile_set();
  EXPECT_EQ(tiles.count, 4);
  EXPECT_EQ(tiles.rows, 2);
  EXPECT_EQ(tiles.columns, 2);
  EXPECT_EQ(tiles.PathOf(0), p45);
  EXPECT_FALSE(tiles.streams_open());  // between commands no tile is open
  EXPECT_EQ(window_.progress_max(), 800);
}

TEST_F(DialogTest, OneFileOfAnyNameIsItsOwnSet) {
  const std::string path = dir_.Write(
      "terrain.txt", TileFileBytes("533945", "ONE", [](int, int) { return ElevationField(1); }));
  Load({path});
  EXPECT_EQ(dialog_.tile_set().count, 1);
  EXPECT_EQ(dialog_.tile_set().PathOf(0), path);
  ASSERT_EQ(window_.list_rows().size(), 1u);
  EXPECT_EQ(window_.list_rows()[0].file, "errain.txt");  // the last ten bytes of the path
  EXPECT_EQ(dialog_.options().name, Padded("ONE"));      // no full-width space: all 20 bytes
}

TEST_F(DialogTest, SixtyFourTilesGiveTheProgressRangeTo12800) {
  std::vector<std::string> codes;
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) codes.push_back("5339" + std::to_string(r) + std::to_string(c));
  }
  window_.ScriptTileFiles(WriteTiles(codes));
  dialog_.OnOpenMapData();
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(window_.progress_min(), 0);
  EXPECT_EQ(window_.progress_max(), 12800);
  EXPECT_EQ(window_.list_rows().size(), 64u);
  EXPECT_EQ(window_.list_rows()[0].file, "533970.mem");  // north-west first
  EXPECT_EQ(dialog_.tile_set().rows, 8);
  EXPECT_EQ(dialog_.tile_set().columns, 8);
}

TEST_F(DialogTest, ASecondLoadReplacesTheListAndTheRange) {
  Load(WriteTiles({"533945", "533946"}));
  window_.SetProgressPos(77);  // as an output would leave it
  window_.ScriptTileFiles(WriteTiles({"533935"}));
  dialog_.OnOpenMapData();
  ASSERT_EQ(window_.list_rows().size(), 1u);
  EXPECT_EQ(window_.list_rows()[0].file, "533935.mem");
  EXPECT_EQ(window_.progress_max(), 200);
  EXPECT_EQ(window_.progress_pos(), 0);
  EXPECT_EQ(dialog_.tile_set().count, 1);
  EXPECT_EQ(dialog_.options().name, Padded("MAP 533935"));
}

// Files that look like no tile still load (they convert as the reading rules read them), and the
// user is told once, after the list shows them, which file and what is wrong with it.
TEST_F(DialogTest, FilesThatLookLikeNoTileLoadWithOneWarning) {
  const std::string header = TileHeaderLine("533946", "HEADER ONLY") + "\r\n";
  struct Case {
    const char* label;
    std::string bytes;  // of 533946.mem, loaded with a good 533945.mem
    TileDoubts doubts;
  };
  const Case cases[] = {
      {"empty", "", {true, true, false}},
      {"header only", header, {true, false, false}},
      {"fields not numbers",
       header + "533946 00 zz    1 not fields at all\r\n",
       {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string good = WriteTile("533945");
    const std::string odd = dir_.Write("533946.mem", c.bytes);
    window_.ClearCalls();
    window_.ScriptTileFiles({good, odd});
    dialog_.OnOpenMapData();
    const std::vector<std::string>& calls = window_.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "LoadOptionControls");
    EXPECT_EQ(calls.back(), "ShowMessage " + TileDoubtMessage(c.doubts, odd).text);
    EXPECT_EQ(window_.messages().back().path, odd);
    EXPECT_EQ(dialog_.tile_set().count, 2);  // loaded all the same
    EXPECT_TRUE(window_.enabled(control_ids::kCreateDxf));
    EXPECT_EQ(window_.list_rows().size(), 2u);
  }

  // Several such files: one message, for the first in grid order, counting the others.
  const std::vector<std::string> paths = {dir_.Write("533935.mem", ""),
                                          dir_.Write("533936.mem", ""), WriteTile("533945"),
                                          dir_.Write("533946.mem", "")};
  window_.ClearCalls();
  window_.ScriptTileFiles(paths);
  dialog_.OnOpenMapData();
  ASSERT_EQ(std::count_if(window_.calls().begin(), window_.calls().end(),
                          [](const std::string& call) { return call.starts_with("ShowMessage"); }),
            1);
  const UserMessage& shown = window_.messages().back();
  EXPECT_EQ(shown.path, paths[3]);  // 533946 is the first doubtful one in grid order
  EXPECT_EQ(shown.text, TileDoubtMessage({true, true, false}, paths[3]).text + "\n" +
                            tile_messages::kMoreDoubtfulTiles + "2" +
                            tile_messages::kMoreDoubtfulTilesEnd);
}

// Everything a load may change, to show that a cancel or a refusal changed none of it.
struct Snapshot {
  std::vector<RecordingWindow::ListRow> rows;
  ConversionOptions options;
  ConversionOptions controls;
  int progress_max;
  int progress_pos;
  bool shade_enabled;
  bool dxf_enabled;
  int count;
  std::string first_path;
  bool operator==(const Snapshot&) const = default;
};

class LoadRefusalTest : public DialogTest {
 protected:
  Snapshot Take() const {
    const TileSet& tiles = dialog_.tile_set();
    return {window_.list_rows(),
            dialog_.options(),
            window_.controls,
            window_.progress_max(),
            window_.progress_pos(),
            window_.enabled(control_ids::kCreateShade),
            window_.enabled(control_ids::kCreateDxf),
            tiles.count,
            tiles.count > 0 ? tiles.PathOf(0) : ""};
  }
  // Loads a first set, leaves the bar as an output would, and types into a control.
  void LoadEarlierSet() {
    Load(WriteTiles({"533945", "533946"}));
    window_.SetProgressPos(150);
    window_.controls.ratio = "12";
    window_.ClearCalls();
  }
};

TEST_F(LoadRefusalTest, CancelLeavesTheEarlierSetFullyInForce) {
  LoadEarlierSet();
  const Snapshot before = Take();
  window_.ScriptCancelTileFiles();
  dialog_.OnOpenMapData();
  EXPECT_THAT(window_.calls(), ElementsAre("ChooseTileFiles"));
  EXPECT_EQ(Take(), before);

  // The earlier set still exports: both tiles are read, as a Bezier mesh to the end of the range.
  window_.controls.surface_type = SurfaceType::kBezierMesh;
  window_.controls.density = Density::kEveryFourth;
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(window_.progress_pos(), 400);
}

TEST_F(LoadRefusalTest, CancelBeforeAnyLoadKeepsTheOutputsDisabled) {
  window_.ClearCalls();
  window_.ScriptCancelTileFiles();
  dialog_.OnOpenMapData();
  EXPECT_THAT(window_.calls(), ElementsAre("ChooseTileFiles"));
  EXPECT_FALSE(window_.enabled(control_ids::kCreateDxf));
  EXPECT_EQ(dialog_.tile_set().count, 0);
}

TEST_F(LoadRefusalTest, ARefusedSelectionShowsItsMessageAndChangesNothing) {
  struct Case {
    const char* label;
    std::vector<std::string> paths;
    std::string text;
    std::string path;
  };
  LoadEarlierSet();
  const std::vector<std::string> gap = WriteTiles({"533935", "533937"});
  const std::string odd_name = WriteTile("5339x5");
  const std::string fifo = OutputPath("533955.mem");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // opening it to read would wait for a writer
  std::vector<std::string> too_many;
  for (int i = 0; i < 65; ++i) too_many.push_back(OutputPath("53393" + std::to_string(i)));
  const std::vector<Case> cases = {
      {"a gap", gap, std::string(tile_messages::kMissingMesh) + "533936", ""},
      {"a duplicate", {gap[0], gap[0]}, std::string(tile_messages::kDuplicateMesh) + "533935", ""},
      {"not a mesh code", {gap[0], odd_name}, tile_messages::kBadTileName, odd_name},
      {"digits no mesh code",
       {OutputPath("533948.mem"), OutputPath("533949.mem")},
       tile_messages::kNotAMeshCode,
       OutputPath("533948.mem")},
      {"a FIFO", {fifo}, tile_messages::kNotARegularFile, fifo},
      {"a directory",
       {dir_.path().string()},
       tile_messages::kNotARegularFile,
       dir_.path().string()},
      {"more than 64", too_many, tile_messages::kTooManyTiles, ""},
      {"nothing chosen", {}, tile_messages::kNoTiles, ""},
  };
  const Snapshot before = Take();
  for (const Case& c : cases) {
    window_.ClearCalls();
    window_.ScriptTileFiles(c.paths);
    dialog_.OnOpenMapData();
    EXPECT_THAT(window_.calls(), ElementsAre("ChooseTileFiles", "ShowMessage " + c.text))
        << c.label;
    EXPECT_EQ(window_.messages().back().path, c.path) << c.label;
    EXPECT_EQ(Take(), before) << c.label;
  }
}

TEST_F(LoadRefusalTest, AnUnreadableTileIsNamedAndChangesNothing) {
  LoadEarlierSet();
  const Snapshot before = Take();
  std::vector<std::string> paths = WriteTiles({"533935", "533936"});
  std::filesystem::remove(paths[1]);
  window_.ScriptTileFiles(paths);
  dialog_.OnOpenMapData();
  EXPECT_THAT(
      window_.calls(),
      ElementsAre("ChooseTileFiles", "ShowMessage " + std::string(tile_messages::kCannotOpenTile)));
  EXPECT_EQ(window_.messages().back().path, paths[1]);
  EXPECT_FALSE(window_.messages().back().reason.empty());  // why, as the system says it
  EXPECT_EQ(Take(), before);
}

}  // namespace
}  // namespace tolven::testing
