// The start state, command routing, the busy state and the combo's selection rule.
#include <gmock/gmock.h>

#include <algorithm>

#include "dialog_fixture.h"

namespace tolven::testing {
namespace {

using ::testing::Contains;

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The fixture's constructor has already run OnInitDialog, so the record holds the calls of the
// start and the test itself triggers nothing.
TEST_F(DialogTest, StartsWithDefaultsLoadedAndOnlyTheOpenCommandsEnabled) {
  // The icons are set once, and the controls show the defaults.
  EXPECT_EQ(std::count(window_.calls().begin(), window_.calls().end(), "SetIcons"), 1);
  EXPECT_THAT(window_.calls(),
              Contains("InsertListColumn 0 " + std::string(kFileColumnHeading) + " 150"));
  EXPECT_THAT(window_.calls(),
              Contains("InsertListColumn 1 " + std::string(kMapNameColumnHeading) + " 400"));
  EXPECT_EQ(window_.list_columns(),
            (std::vector<std::string>{kFileColumnHeading, kMapNameColumnHeading}));
  // Comparing with a default ConversionOptions shows only that the controls match it. The literal
  // values below also pin the defaults, so a changed default fails here.
  EXPECT_EQ(window_.controls, ConversionOptions{});
  EXPECT_EQ(window_.controls.sea_value, "-9999");
  EXPECT_EQ(window_.controls.ratio, "100");
  EXPECT_EQ(window_.controls.base_x, "0");
  EXPECT_EQ(window_.controls.base_z, "0");
  EXPECT_EQ(window_.controls.name, "");
  EXPECT_EQ(window_.controls.surface_type, SurfaceType::kFaces);
  EXPECT_EQ(window_.controls.density, Density::kEveryPoint);
  EXPECT_TRUE(window_.list_rows().empty());
  EXPECT_EQ(window_.list_columns().size(), 2u);
  EXPECT_EQ(window_.progress_pos(), 0);
  EXPECT_TRUE(window_.enabled(control_ids::kOpenMapData));
  EXPECT_TRUE(window_.enabled(control_ids::kOk));
  EXPECT_TRUE(window_.enabled(control_ids::kAppAbout));
  EXPECT_FALSE(window_.enabled(control_ids::kCreateShade));
  EXPECT_FALSE(window_.enabled(control_ids::kCreateDxf));
  EXPECT_FALSE(window_.enabled(control_ids::kAbort));
  EXPECT_EQ(dialog_.tile_set().count, 0);
  EXPECT_EQ(dialog_.dxf_path(), "");
}

// A plain TEST with its own window, because the fixture would have called OnInitDialog before the
// body could look at the untouched record.
TEST(MainDialogInit, ReturnsTrueSoTheFocusGoesToTheFirstTabStop) {
  RecordingWindow window;
  EmptyDesktop desktop;
  CMainDialog dialog(window, desktop);
  EXPECT_TRUE(window.calls().empty());  // construction touches no control
  EXPECT_TRUE(dialog.OnInitDialog());
}

TEST_F(DialogTest, CancelIsDroppedIdleLoadedAndDuringAnOutput) {
  window_.ClearCalls();
  // True with no call recorded means the command was taken and dropped. Returning false would hand
  // it to the framework, whose own Cancel closes a dialog.
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kCancel));
  EXPECT_TRUE(window_.calls().empty());

  Load(WriteTiles({"533945"}));
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kCancel));
  EXPECT_TRUE(window_.calls().empty());

  bool handled = false;
  std::size_t calls_before = 0;
  // The check sits inside the callback because the output goes on making calls afterwards. If the
  // run ended before its tenth pump, handled would stay false and the test would fail.
  window_.OnPump(10, [&] {
    calls_before = window_.calls().size();
    handled = dialog_.OnCommand(control_ids::kCancel);
    EXPECT_EQ(window_.calls().size(), calls_before);
  });
  window_.controls.density = Density::kEveryFourth;
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();
  EXPECT_TRUE(handled);
  EXPECT_FALSE(window_.end_result().has_value());
  // The flag tells how a run ended: 1 after a full one, 0 after an abort.
  EXPECT_EQ(dialog_.ProcessingFlag(), 1);  // the run went on to its end
}

TEST_F(DialogTest, CommandsReachTheirHandlers) {
  window_.ClearCalls();
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kAppAbout));
  EXPECT_EQ(window_.about_boxes(), 1);

  // The flag is raised first so that the abort has something to clear.
  dialog_.SetProcessingFlag(1);
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kAbort));
  EXPECT_EQ(dialog_.ProcessingFlag(), 0);

  // The choice is cancelled, so nothing is loaded and ChooseTileFiles remains the last call.
  window_.ScriptCancelTileFiles();
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kOpenMapData));
  EXPECT_EQ(window_.calls().back(), "ChooseTileFiles");

  EXPECT_FALSE(dialog_.OnCommand(4711));  // not ours: left to the framework

  window_.controls.name = "typed";
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kOk));
  // The record covers all the commands since it was cleared, so it also shows that Abort and the
  // unknown id made no window call. SaveOptionControls must come before EndDialog, as it brings
  // the typed name into the options.
  EXPECT_THAT(window_.calls(),
              ElementsAre("RunAboutBox", "ChooseTileFiles", "SaveOptionControls", "EndDialog 1"));
  EXPECT_EQ(window_.end_result(), control_ids::kOk);
  EXPECT_EQ(dialog_.options().name, "typed");
}

TEST_F(DialogTest, OutputCommandsReachTheirHandlers) {
  Load(WriteTiles({"533945"}));
  window_.controls.sea_value = "x";  // stops both at validation, after their first steps
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kCreateDxf));
  EXPECT_TRUE(dialog_.OnCommand(control_ids::kCreateShade));
  // The two commands differ in their first steps: Shade sets the bar to 0 before it validates, DXF
  // leaves it alone. This desktop has no Shade window, yet the message is about the options, so
  // they are checked first.
  EXPECT_THAT(window_.calls(), ElementsAre("SaveOptionControls",
                                           "ShowMessage " + std::string(kInvalidOptionsMessage),
                                           "SaveOptionControls", "SetProgressPos 0",
                                           "ShowMessage " + std::string(kInvalidOptionsMessage)));
}

TEST_F(DialogTest, SetBusyStateSwitchesTheFourCommandButtonsThenAbort) {
  window_.ClearCalls();
  dialog_.SetBusyState(true);
  // The order is the same in both directions, with Abort last, and its state is always the
  // opposite of the other four.
  EXPECT_THAT(window_.calls(), ElementsAreArray(BusyCalls(true)));
  EXPECT_TRUE(dialog_.busy());
  window_.ClearCalls();
  dialog_.SetBusyState(false);
  EXPECT_THAT(window_.calls(), ElementsAreArray(BusyCalls(false)));
  EXPECT_FALSE(dialog_.busy());
}

TEST_F(DialogTest, HostCallsGoToTheWindow) {
  window_.ClearCalls();
  dialog_.PumpOneMessage();
  dialog_.DeltaProgressPos(4);
  // Each call is passed on exactly once, with its step unchanged and no other window call beside
  // it.
  EXPECT_THAT(window_.calls(), ElementsAre("PumpOneMessage", "DeltaProgressPos 4"));
}

// While an output runs only Abort and the about box act; the about box suspends the output.
TEST_F(DialogTest, DuringAnOutputOnlyAbortAndAboutAct) {
  Load(WriteTiles({"533945"}));
  std::vector<bool> enabled_during;
  // The ids are read in the order of the expected list further down: four disabled command
  // buttons, then Abort and the about box enabled.
  window_.OnPump(5, [&] {
    for (int id : {control_ids::kOpenMapData, control_ids::kOk, control_ids::kCreateShade,
                   control_ids::kCreateDxf, control_ids::kAbort, control_ids::kAppAbout}) {
      enabled_during.push_back(window_.enabled(id));
    }
    // A different tile is scripted, so if the open command did act, the list would show 533946 and
    // the check on its row would fail.
    window_.ScriptTileFiles(WriteTiles({"533946"}));
    for (int id : {control_ids::kOpenMapData, control_ids::kCreateDxf, control_ids::kCreateShade,
                   control_ids::kOk}) {
      // The result is true even though nothing happens, so the framework does not act on the
      // command either.
      EXPECT_TRUE(dialog_.OnCommand(id));
    }
    dialog_.OnOpenMapData();  // also when called directly
    dialog_.OnOK();
    EXPECT_TRUE(dialog_.OnCommand(control_ids::kAppAbout));
  });
  // The abort waits for the next pump, so the run has first to survive all the commands of pump 5.
  window_.OnPump(6, [&] { EXPECT_TRUE(dialog_.OnCommand(control_ids::kAbort)); });
  window_.controls.density = Density::kEveryFourth;
  window_.ScriptDxfPath(OutputPath());
  dialog_.OnCreateDxf();

  EXPECT_THAT(enabled_during, ElementsAre(false, false, false, false, true, true));
  EXPECT_EQ(window_.about_boxes(), 1);
  EXPECT_FALSE(window_.end_result().has_value());
  EXPECT_EQ(dialog_.ProcessingFlag(), 0);
  // The run ends with the pump that aborted it: no seventh pump follows.
  EXPECT_EQ(window_.pump_count(), 6);
  ASSERT_EQ(window_.list_rows().size(), 1u);
  EXPECT_EQ(window_.list_rows()[0].file, "533945.mem");  // the load during the run did nothing
  std::vector<std::string> record = window_.calls();
  // The single path choice and the single save of the options belong to the run itself. A nested
  // DXF, Shade or OK command would have saved the options again.
  EXPECT_EQ(std::count(record.begin(), record.end(), "ChooseTileFiles"), 0);
  EXPECT_EQ(std::count(record.begin(), record.end(), "ChooseDxfPath"), 1);
  EXPECT_EQ(std::count(record.begin(), record.end(), "SaveOptionControls"), 1);
}

struct ComboCase {
  const char* label;
  std::vector<std::string> entries;
  std::string text;
  std::string shown;
};

// The entry must begin with the text, not the other way round: "12" passes over 100 to 115 and
// stops at 120, while "120.5" begins no entry and is shown as typed. An empty text begins the
// first entry and so selects it.
TEST(ComboSelectionFor, FirstEntryBeginningWithTheTextIgnoringCaseElseTheText) {
  const std::vector<std::string>& ratios = RatioComboEntries();
  // The ratios are the real list and the other cases bring their own entries. The bytes 0x6D and
  // 0x4D differ by 0x20, just as m and M do, so folding case byte by byte would wrongly match
  // them.
  const std::vector<ComboCase> cases = {
      {"whole entry", ratios, "150", "150"},
      {"12 begins 120", ratios, "12", "120"},
      {"1 begins 100, the first", ratios, "1", "100"},
      {"2 begins only 200", ratios, "2", "200"},
      {"empty begins every entry", ratios, "", "100"},
      {"outside the list", ratios, "250", "250"},
      {"longer than an entry", ratios, "1000", "1000"},
      {"not a number", ratios, "abc", "abc"},
      {"a decimal", ratios, "120.5", "120.5"},
      {"case ignored", {"Alpha", "beta"}, "BE", "beta"},
      {"case ignored, first wins", {"ab", "AB"}, "Ab", "ab"},
      // "ノ" is 0x83 0x6D and "ギ" 0x83 0x4D: their trail bytes look like m and M, yet differ.
      {"trail bytes compared exactly", {"\x83\x4d"}, "\x83\x6d", "\x83\x6d"},
      {"double-byte prefix", {"\x83\x6d\x83\x4d"}, "\x83\x6d", "\x83\x6d\x83\x4d"},
  };
  for (const ComboCase& c : cases) {
    EXPECT_EQ(ComboSelectionFor(c.entries, c.text), c.shown) << c.label;
  }
}

TEST(RatioComboEntries, AreTheTwentyOneRatiosFrom100To200) {
  const std::vector<std::string>& entries = RatioComboEntries();
  // ASSERT, since the lines below index into the list. Steps of 5 from 100 to 200 give 100 / 5 + 1
  // = 21 entries.
  ASSERT_EQ(entries.size(), 21u);
  EXPECT_EQ(entries.front(), "100");
  EXPECT_EQ(entries[1], "105");
  EXPECT_EQ(entries.back(), "200");
  // The entries are compared as strings, which agrees with their order as numbers because every
  // ratio from 100 to 200 has three digits.
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));  // a sorted list keeps this order
}

}  // namespace
}  // namespace tolven::testing
