// The Shade command against a simulated desktop with a stand-in Shade: its first steps in order,
// the refusals that change nothing, a full transfer, Abort, and the failures that end it.
#include <gmock/gmock.h>

#include <filesystem>

#include "dialog_fixture.h"
#include "support/shade/simulated_desktop.h"
#include "support/shade/stand_in_shade.h"
#include "tiles/tile_messages.h"

namespace tolven::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class ShadeCommandTest : public DialogTestOn<SimulatedDesktop> {
 protected:
  ShadeCommandTest() {
    // Quick polls, and a time-out short enough for the tests of a dialog that never comes.
    ShadeWaitPolicy wait;
    wait.poll_interval = std::chrono::milliseconds(1);
    wait.timeout = std::chrono::milliseconds(2000);
    dialog_.set_shade_wait_policy(wait);
  }
  // One tile at density 1/4: 50 sampled lines of 50 points.
  void LoadOneTile() {
    paths_ = WriteTiles({"533945"});
    Load(paths_);
    window_.controls.density = Density::kEveryFourth;
  }
  std::vector<std::string> paths_;
};

TEST_F(ShadeCommandTest, WithoutShadeTheMessageIsShownAndNothingChangesButTheBar) {
  LoadOneTile();
  // Windows that are not Shade's: a bare suffix, another case, another program.
  for (const char* title : {" - Shade", "terrain - shade", "Editor"}) {
    SimulatedDesktop::NewWindow window;
    window.title = title;
    desktop_.CreateTopLevelWindow(window);
  }
  window_.SetProgressPos(150);  // as an earlier output left it
  dialog_.SetProcessingFlag(0);
  window_.ClearCalls();
  dialog_.OnCreateShade();
  EXPECT_THAT(window_.calls(), ElementsAre("SaveOptionControls", "SetProgressPos 0",
                                           "ShowMessage " + std::string(kShadeNotRunningMessage)));
  EXPECT_EQ(window_.progress_pos(), 0);
  EXPECT_EQ(dialog_.ProcessingFlag(), 0);
  ExpectIdleAndClosed();
}

TEST_F(ShadeCommandTest, InvalidOptionsAreReportedBeforeShadeIsLookedFor) {
  LoadOneTile();
  StandInShade shade(desktop_);
  window_.controls.base_z = "12.5";
  window_.SetProgressPos(33);
  window_.ClearCalls();
  dialog_.OnCreateShade();
  EXPECT_THAT(window_.calls(), ElementsAre("SaveOptionControls", "SetProgressPos 0",
                                           "ShowMessage " + std::string(kInvalidOptionsMessage)));
  EXPECT_TRUE(shade.transcript().commands.empty());
}

TEST_F(ShadeCommandTest, AFullTransferEntersEveryPointAndEndsIdleAtTheFullRange) {
  LoadOneTile();
  StandInShade shade(desktop_);
  window_.controls.name = "PART";
  window_.controls.base_x = "-100";
  dialog_.OnCreateShade();

  const std::vector<std::string> record = window_.CondensedCalls();
  ASSERT_GE(record.size(), 12u);
  std::vector<std::string> start = {"SaveOptionControls", "SetProgressPos 0"};
  for (const std::string& line : BusyCalls(true)) start.push_back(line);
  EXPECT_THAT(std::vector<std::string>(record.begin(), record.begin() + 7),
              ElementsAreArray(start));
  EXPECT_THAT(std::vector<std::string>(record.end() - 5, record.end()),
              ElementsAreArray(BusyCalls(false)));
  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(window_.progress_pos(), 200);  // 200 x the tile count
  EXPECT_EQ(dialog_.ProcessingFlag(), 1);
  ExpectIdleAndClosed();

  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
  const ShadeTranscript transcript = shade.transcript();
  EXPECT_THAT(transcript.names, ElementsAre("PART"));
  ASSERT_EQ(transcript.lines.size(), 50u);
  EXPECT_EQ(transcript.PointCount(), 2500);
  EXPECT_EQ(transcript.lines[0][0].x, "-100.000000");
  EXPECT_EQ(transcript.lines[1][0].z, "200.000000");
  EXPECT_EQ(transcript.ends, 1);
}

TEST_F(ShadeCommandTest, AbortDuringThePointsEndsTheTransferAndTheExchange) {
  LoadOneTile();
  StandInShade shade(desktop_);
  // The Abort click comes in the first pump after two sampled lines are through.
  window_.OnEveryPump([&] {
    if (window_.progress_pos() >= 8 && dialog_.ProcessingFlag() == 1) {
      EXPECT_TRUE(window_.enabled(control_ids::kAbort));
      dialog_.OnCommand(control_ids::kAbort);
    }
  });
  dialog_.OnCreateShade();

  EXPECT_TRUE(window_.messages().empty());
  EXPECT_EQ(dialog_.ProcessingFlag(), 0);
  EXPECT_EQ(window_.progress_pos(), 12);  // the line cut short still gets its step
  ExpectIdleAndClosed();
  ASSERT_TRUE(shade.WaitForCommand(ShadeLastCommand));
  const ShadeTranscript transcript = shade.transcript();
  EXPECT_EQ(transcript.PointCount(), 2 * 50 + 1);
  EXPECT_EQ(transcript.ends, 1);  // the coordinate dialog was closed as after a full run
}

TEST_F(ShadeCommandTest, ADialogThatNeverOpensTimesOutWithItsMessage) {
  LoadOneTile();
  StandInShadeOptions options;
  options.name_dialog = DialogBehaviour::kNeverCreated;
  StandInShade shade(desktop_, options);
  ShadeWaitPolicy wait;
  wait.poll_interval = std::chrono::milliseconds(1);
  wait.timeout = std::chrono::milliseconds(100);
  dialog_.set_shade_wait_policy(wait);
  dialog_.OnCreateShade();

  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.messages()[0].text, ShadeDialogTimedOutMessage(kShadeNameDialogTitle).text);
  EXPECT_EQ(window_.calls().back(), "ShowMessage " + window_.messages()[0].text);
  ExpectIdleAndClosed();
}

TEST_F(ShadeCommandTest, AVanishedTileIsNamedAndShadeGetsNoPoint) {
  LoadOneTile();
  StandInShade shade(desktop_);
  std::filesystem::remove(paths_[0]);
  dialog_.OnCreateShade();
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.messages()[0].text, tile_messages::kCannotOpenTile);
  EXPECT_EQ(window_.messages()[0].path, paths_[0]);
  EXPECT_EQ(shade.transcript().PointCount(), 0);
  EXPECT_TRUE(shade.transcript().names.empty());
  ExpectIdleAndClosed();
}

}  // namespace
}  // namespace tolven::testing
