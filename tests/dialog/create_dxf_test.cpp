// The DXF command: its steps in order, the busy state and progress around the writer, Abort, and
// every way it can fail, each leaving the dialog idle with nothing open.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dialog_fixture.h"
#include "dxf/dxf_messages.h"
#include "support/faulty_tiles.h"
#include "tiles/tile_messages.h"

namespace tolven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::StartsWith;

constexpr char kClosingLines[] = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class DxfCommandTest : public DialogTest {
 protected:
  // Two tiles in one tile row, density 1/4: 50 sampled lines, 99 faces per line pair.
  void LoadTwoTiles() {
    paths_ = WriteTiles({"533945", "533946"});
    Load(paths_);
    window_.controls.density = Density::kEveryFourth;
  }
  std::vector<std::string> paths_;
};

TEST_F(DxfCommandTest, ACompleteExportRunsItsStepsInOrderAndEndsAtTheFullRange) {
  LoadTwoTiles();
  window_.controls.name = "LAYER";
  const std::string out = OutputPath();
  window_.ScriptDxfPath(out);
  dialog_.OnCreateDxf();

  // The writer's part of the record: busy, one pump per face, one delta per tile data line.
  std::vector<std::string> record = window_.CondensedCalls();
  ASSERT_GE(record.size(), 10u);
  EXPECT_THAT(std::vector<std::string>(record.begin(), record.begin() + 8),
              ElementsAreArray(Concat(
                  {{"SaveOptionControls", "ChooseDxfPath", "SetProgressPos 0"}, BusyCalls(true)})));
  EXPECT_THAT(std::vector<std::string>(record.end() - 5, record.end()),
              ElementsAreArray(BusyCalls(false)));
  EXPECT_EQ(window_.pump_count(), 49 * 99);
  // The face writer's bar ends one line pair's advance (columns x step) short of its range.
  EXPECT_EQ(window_.progress_pos(), 400 - 2 * 4);
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(dialog_.ProcessingFlag(), 1);
  EXPECT_EQ(dialog_.dxf_path(), out);
  EXPECT_EQ(dialog_.options().name, "LAYER");
  ExpectIdleAndClosed();

  const std::string bytes = ReadFileBytes(out);
  EXPECT_THAT(bytes,
              StartsWith("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\n3DFACE\r\n  8\r\nLAYER\r\n"));
  EXPECT_THAT(bytes, EndsWith(kClosingLines));
}

TEST_F(DxfCommandTest, TheSurfaceTypeChoosesTheBezierWriter) {
  LoadTwoTiles();
  window_.controls.surface_type = SurfaceType::kBezierMesh;
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(window_.progress_pos(), 400);  // the Bezier writer ends at 200 x the tile count
  const std::string bytes = ReadFileBytes(OutputPath());
  EXPECT_THAT(bytes, StartsWith("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOLYLINE\r\n"));
  EXPECT_THAT(bytes, EndsWith(kClosingLines));
  ExpectIdleAndClosed();
}

TEST_F(DxfCommandTest, AbortInTheNthPumpEndsWithAWellFormedFileAndTheFlagAtZero) {
  LoadTwoTiles();
  std::vector<bool> abort_enabled;
  window_.OnPump(300, [&] {
    abort_enabled.push_back(window_.enabled(control_ids::kAbort));
    abort_enabled.push_back(window_.enabled(control_ids::kCreateDxf));
    dialog_.OnCommand(control_ids::kAbort);
  });
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();

  EXPECT_THAT(abort_enabled, ElementsAre(true, false));
  EXPECT_EQ(window_.pump_count(), 300);  // nothing emitted after the face in progress
  EXPECT_EQ(dialog_.ProcessingFlag(), 0);
  EXPECT_TRUE(window_.messages().empty());  // an abort is no failure
  EXPECT_GT(window_.progress_pos(), 0);
  EXPECT_LT(window_.progress_pos(), 392);  // the bar stays where the output left it
  EXPECT_THAT(ReadFileBytes(OutputPath()), EndsWith(kClosingLines));
  ExpectIdleAndClosed();

  // The flag stays 0 until the next output sets it to 1 again.
  window_.ScriptDxfPath(OutputPath("second.dxf"));
  dialog_.OnCreateDxf();
  EXPECT_EQ(dialog_.ProcessingFlag(), 1);
  EXPECT_EQ(window_.progress_pos(), 392);  // reset to 0 at the start, then a full run
}

// A window that is reached only every few pump calls (as the real one asks) still stops the
// export in the pump where it handles the click: the file is the one a window reached on every
// call gets when the click comes in the same call of the writer's pump.
TEST_F(DxfCommandTest, AWindowReachedEveryFewPumpsStopsTheExportInThePumpThatHandlesAbort) {
  LoadTwoTiles();
  struct Case {
    std::uint32_t interval;
    int abort_in_window_pump;  // the n-th call that reaches the window
    int writer_pumps;          // the writer's pump calls up to and with that one
  } cases[] = {{1, 257, 257}, {64, 5, 257}, {100, 1, 1}, {1000, 2, 1001}};
  std::string reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interval);
    window_.SetPumpInterval(c.interval);
    const int pumps_before = window_.pump_count();
    window_.OnPump(pumps_before + c.abort_in_window_pump,
                   [&] { dialog_.OnCommand(control_ids::kAbort); });
    const std::string out = OutputPath("interval" + std::to_string(c.interval) + ".dxf");
    window_.ScriptDxfPath(out);
    dialog_.OnCreateDxf();
    EXPECT_EQ(window_.pump_count() - pumps_before, c.abort_in_window_pump);
    EXPECT_EQ(dialog_.ProcessingFlag(), 0);
    const std::string bytes = ReadFileBytes(out);
    std::size_t faces = 0;
    for (std::size_t at = bytes.find("3DFACE"); at != std::string::npos;
         at = bytes.find("3DFACE", at + 1)) {
      ++faces;
    }
    EXPECT_EQ(faces, static_cast<std::size_t>(c.writer_pumps));
    if (c.interval == 64) {
      EXPECT_EQ(bytes, reference);
    }
    if (c.interval == 1) reference = bytes;
    ExpectIdleAndClosed();
  }
}

TEST_F(DxfCommandTest, InvalidOptionsStopTheCommandBeforeTheSaveDialog) {
  struct Case {
    const char* label;
    void (*type)(ConversionOptions&);
  };
  const Case cases[] = {
      {"sea value with a point", [](ConversionOptions& o) { o.sea_value = "1.5"; }},
      {"base X with a plus", [](ConversionOptions& o) { o.base_x = "+1"; }},
      {"base Z with a late minus", [](ConversionOptions& o) { o.base_z = "1-"; }},
      {"base X with a space", [](ConversionOptions& o) { o.base_x = " 1"; }},
  };
  LoadTwoTiles();
  for (const Case& c : cases) {
    const ConversionOptions shown = window_.controls;
    c.type(window_.controls);
    window_.ClearCalls();
    window_.ScriptDxfPath(OutputPath());
    dialog_.OnCreateDxf();
    EXPECT_THAT(window_.calls(), ElementsAre("SaveOptionControls",
                                             "ShowMessage " + std::string(kInvalidOptionsMessage)))
        << c.label;
    window_.ScriptCancelDxfPath();  // drop the unused answer
    window_.ChooseDxfPath();
    window_.controls = shown;
  }
  EXPECT_FALSE(std::filesystem::exists(OutputPath()));
  EXPECT_EQ(dialog_.dxf_path(), "");
  EXPECT_EQ(window_.progress_pos(), 0);
  EXPECT_EQ(dialog_.ProcessingFlag(), 0);  // never set: no output ran

  // The check reads what the controls hold at the click: corrected, the export runs.
  window_.controls.base_x = "-20";
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();
  EXPECT_TRUE(std::filesystem::exists(OutputPath()));
  EXPECT_EQ(window_.messages().size(), std::size(cases));
}

TEST_F(DxfCommandTest, ACancelledSaveDialogWritesNothing) {
  LoadTwoTiles();
  window_.ScriptCancelDxfPath();
  dialog_.OnCreateDxf();
  EXPECT_THAT(window_.calls(), ElementsAre("SaveOptionControls", "ChooseDxfPath"));
  EXPECT_EQ(dialog_.dxf_path(), "");
  EXPECT_FALSE(std::filesystem::exists(OutputPath()));
}

TEST_F(DxfCommandTest, AnOutputFileThatCannotBeCreatedIsNamedWithTheReason) {
  LoadTwoTiles();
  const std::string out = (dir_.path() / "no such folder" / "out.dxf").string();
  window_.ScriptDxfPath(out);
  dialog_.OnCreateDxf();
  EXPECT_THAT(window_.calls(),
              ElementsAre("SaveOptionControls", "ChooseDxfPath",
                          "ShowMessage " + std::string(dxf_messages::kCannotCreateDxf)));
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.messages()[0].path, out);
  EXPECT_EQ(window_.messages()[0].reason, std::strerror(ENOENT));
  EXPECT_EQ(dialog_.dxf_path(), out);
  ExpectIdleAndClosed();
}

TEST_F(DxfCommandTest, AWriteFailureSaysTheFileIsIncompleteAndNamesIt) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  LoadTwoTiles();
  window_.controls.density =
      Density::kEveryPoint;            // a file of many megabytes, far beyond any write buffer
  window_.ScriptDxfPath("/dev/full");  // every write fails: the disk is full
  dialog_.OnCreateDxf();
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.messages()[0].text, dxf_messages::kCannotWriteDxf);
  EXPECT_EQ(window_.messages()[0].path, "/dev/full");
  EXPECT_EQ(window_.messages()[0].reason, std::strerror(ENOSPC));
  EXPECT_LT(window_.pump_count(), 199 * 399);  // the export stopped at the failure
  ExpectIdleAndClosed();
  EXPECT_EQ(window_.calls().back(), "ShowMessage " + std::string(dxf_messages::kCannotWriteDxf));
}

// Checked before the output file is created, so an earlier file of that name is not emptied.
TEST_F(DxfCommandTest, AVanishedOrUnreadableTileIsNamedAndAnExistingOutputIsLeftAlone) {
  struct Case {
    const char* label;
    bool directory;  // a directory in the tile's place opens, but cannot be read
    const char* text;
  };
  const Case cases[] = {{"removed", false, tile_messages::kCannotOpenTile},
                        {"unreadable", true, tile_messages::kCannotReadTile}};
  for (const Case& c : cases) {
    LoadTwoTiles();
    const std::string out = dir_.Write("kept.dxf", "an earlier export");
    std::filesystem::remove(paths_[1]);
    if (c.directory) std::filesystem::create_directory(paths_[1]);
    window_.ScriptDxfPath(out);
    dialog_.OnCreateDxf();
    EXPECT_THAT(window_.calls(), ElementsAre("SaveOptionControls", "ChooseDxfPath",
                                             "ShowMessage " + std::string(c.text)))
        << c.label;
    EXPECT_EQ(window_.messages().back().path, paths_[1]) << c.label;
    EXPECT_FALSE(window_.messages().back().reason.empty()) << c.label;
    EXPECT_EQ(ReadFileBytes(out), "an earlier export") << c.label;
    ExpectIdleAndClosed();
    std::filesystem::remove_all(paths_[1]);
  }
}

// A read that fails in the middle of the export: the message names the tile, the new file is
// removed and the earlier export of that name stays as it was.
TEST_F(DxfCommandTest, ATileFailingMidExportIsNamedAndTheEarlierFileStays) {
  const FaultyTileStreams faulty("533946.mem", 40);
  dialog_.set_tile_stream_source(faulty);
  LoadTwoTiles();
  const std::string out = dir_.Write("kept.dxf", "an earlier export");
  window_.ScriptDxfPath(out);
  dialog_.OnCreateDxf();
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.messages()[0].text, tile_messages::kCannotReadTile);
  EXPECT_EQ(window_.messages()[0].path, paths_[1]);
  EXPECT_EQ(window_.messages()[0].reason, std::strerror(EIO));
  EXPECT_GT(window_.pump_count(), 0);  // the export had begun
  EXPECT_EQ(ReadFileBytes(out), "an earlier export");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("533945.mem", "533946.mem", "kept.dxf"));
  ExpectIdleAndClosed();
}

// Choosing one of the loaded tiles as the DXF file (also through a link) is refused before any
// file is opened for writing: the tile keeps every byte.
TEST_F(DxfCommandTest, AnOutputThatIsOneOfTheTilesIsRefused) {
  LoadTwoTiles();
  const std::string tile_bytes = ReadFileBytes(paths_[0]);
  const std::string link = OutputPath("link.dxf");
  std::filesystem::create_symlink(paths_[0], link);
  for (const std::string& out : {paths_[0], link}) {
    window_.ClearCalls();
    window_.ScriptDxfPath(out);
    dialog_.OnCreateDxf();
    EXPECT_THAT(window_.calls(),
                ElementsAre("SaveOptionControls", "ChooseDxfPath",
                            "ShowMessage " + std::string(tile_messages::kOutputIsTile)))
        << out;
    EXPECT_EQ(window_.messages().back().path, paths_[0]);
    EXPECT_EQ(ReadFileBytes(paths_[0]), tile_bytes);
    ExpectIdleAndClosed();
  }
}

TEST_F(DxfCommandTest, WithoutTilesTheCommandRefusesAtOnce) {
  window_.ClearCalls();
  dialog_.OnCreateDxf();  // the button is disabled; a direct call is refused all the same
  EXPECT_THAT(window_.calls(), ElementsAre("ShowMessage " + std::string(tile_messages::kNoTiles)));
  EXPECT_FALSE(dialog_.busy());
}

TEST_F(DxfCommandTest, TheRatioTwelveRoundTripReadsBack120) {
  LoadTwoTiles();
  window_.controls.ratio = "12";
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();
  EXPECT_EQ(dialog_.options().ratio, "12");  // the export used the typed text

  window_.ScriptTileFiles(paths_);
  dialog_.OnOpenMapData();
  EXPECT_EQ(window_.controls.ratio, "120");  // the first list entry that begins with 12
  window_.ScriptCancelDxfPath();
  dialog_.OnCreateDxf();
  EXPECT_EQ(dialog_.options().ratio, "120");
}

}  // namespace
}  // namespace tolven::testing
