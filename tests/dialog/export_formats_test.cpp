// The dialog beyond its template: GSI's DEM downloads opened by content, files that are no tile
// refused, every format of the table written through the save dialog (the same bytes as the
// command line's), the second dialog's settings and the line that says what happened.
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/input_check.h"
#include "convert/export.h"
#include "dialog_fixture.h"
#include "text/cp932.h"

namespace tolven::testing {
namespace {

using ::testing::HasSubstr;

// The sample lies in the source tree, found through a directory that TOLVEN_SOURCE_DIR supplies,
// so the tests that load it need that tree in place when they run.
std::string Sample(const std::string& name) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/" + name;
}
// The mesh 533945, the kind DEM10B and the date in this name come back in the list row and the
// layer name that the tests below expect.
const std::string kFgdZip = "fgd/FG-GML-533945-DEM10B-20161001.zip";

// Binary mode keeps line ends and zero bytes as they are, since the callers compare whole files
// and sizes. A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What tolven-convert writes for the same input: the reference for the dialog's bytes.
std::string ConvertedByCommandLine(const std::string& options, const std::string& input,
                                   const std::string& output) {
  // The options stay outside the quotes so that the shell splits them into words, while both paths
  // are quoted and reach the tool as one argument each.
  const std::string command =
      std::string(TOLVEN_CONVERT) + " -q " + options + " -o '" + output + "' '" + input + "'";
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. After a failed run the function still returns whatever the output file holds.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadAll(output);
}

// The window's texts are CP932 while the literals in this source are UTF-8, so a text with
// Japanese in it is converted before it is compared. Plain ASCII parts, such as "EPSG:", are
// looked for without it.
std::string U8(const std::string& cp932) { return Cp932ToUtf8(cp932); }

class ExportFormatsTest : public DialogTest {
 protected:
  void LoadFgd() {
    if (!convert::FgdInputAvailable()) GTEST_SKIP() << "this build reads no FGD DEM input";
    Load({Sample(kFgdZip)});
  }
};

TEST_F(ExportFormatsTest, AnFgdZipListsItsMeshAndNamesTheLayerAsTheCommandLineDoes) {
  LoadFgd();
  EXPECT_EQ(dialog_.input(), CMainDialog::Input::kFgd);
  ASSERT_EQ(window_.list_rows().size(), 1u);
  // For a grid the file column shows the mesh code alone, where a tile's row shows its file name,
  // such as 533945.mem.
  EXPECT_EQ(window_.list_rows()[0].file, "533945");
  EXPECT_THAT(window_.list_rows()[0].map_name, HasSubstr("DEM10B  2016-10-01  JGD2011  "));
  EXPECT_EQ(dialog_.options().name, "DEM10B_533945");
  EXPECT_THAT(U8(window_.outcome_line()), HasSubstr("1 メッシュ"));
  EXPECT_TRUE(window_.enabled(control_ids::kCreateDxf));
  EXPECT_FALSE(window_.enabled(control_ids::kCreateShade));  // the Shade link takes tiles
}

TEST_F(ExportFormatsTest, TheCommandLinesFilesLoadAsIfChosen) {
  if (!convert::FgdInputAvailable()) GTEST_SKIP();
  // No file choice is scripted here, as OpenMapData takes the paths directly and the open dialog
  // plays no part.
  dialog_.OpenMapData({Sample(kFgdZip)});
  EXPECT_EQ(window_.list_rows().size(), 1u);
  const std::vector<std::string> tiles = WriteTiles({"533945", "533946"});
  // The second load replaces the first: two rows are expected, not three, and the input kind turns
  // from the grid to tiles, which also enables the Shade button.
  dialog_.OpenMapData(tiles);
  EXPECT_EQ(dialog_.input(), CMainDialog::Input::kTiles);
  EXPECT_EQ(window_.list_rows().size(), 2u);
  EXPECT_TRUE(window_.enabled(control_ids::kCreateShade));
}

// Each true-scale format, chosen by its file type, writes what tolven-convert writes.
TEST_F(ExportFormatsTest, FormatsChosenInTheSaveDialogWriteTheCommandLinesBytes) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  struct Case {
    // The start must be long enough to tell the captions apart. "STL" picks "STL 実寸 (*.stl)", and
    // the glb format is found under "glTF".
    const char* type;  // the start of the file type's caption
    const char* extension;
    const char* format;
  };
  const Case cases[] = {{"STL", "stl", "stl"}, {"glTF", "glb", "glb"}, {"OBJ", "obj", "obj"}};
  struct Input {
    const char* label;
    std::vector<std::string> paths;
  };
  std::vector<Input> inputs = {{"50 m tiles", {WriteTile("533945", "RIDGE")}}};
  // The tiles are tested in every build that gets here, and the grid joins them only where the
  // build can read it.
  if (convert::FgdInputAvailable()) inputs.push_back({"FGD ZIP", {Sample(kFgdZip)}});
  for (const Input& input : inputs) {
    // One load serves all three formats, so an export must leave the input loaded and ready for
    // the next one.
    Load(input.paths);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(input.label) + ", " + c.format);
      // The dialog's file and the command line's have different names, so neither run can
      // overwrite the other's bytes before they are compared.
      const std::string written = OutputPath(std::string("dialog.") + c.extension);
      window_.ScriptOutput(written, c.type);
      dialog_.OnCreateDxf();
      ASSERT_TRUE(window_.messages().empty()) << U8(window_.messages().back().text);
      const std::string expected =
          ConvertedByCommandLine(std::string("--format ") + c.format, input.paths.front(),
                                 OutputPath(std::string("cli.") + c.extension));
      EXPECT_EQ(ReadAll(written), expected);
      // The bar full; the line says where, how large, in which CRS.
      EXPECT_EQ(window_.progress_pos(), window_.progress_max());
      EXPECT_THAT(window_.outcome_line(), HasSubstr(written));
      // The size is shown with commas between groups of three digits, so only the last group is
      // looked for. For 12,045 bytes the remainder is 45, which is still found inside "045".
      EXPECT_THAT(U8(window_.outcome_line()), HasSubstr(std::to_string(expected.size() % 1000)));
      EXPECT_THAT(window_.outcome_line(), HasSubstr("EPSG:"));
      EXPECT_TRUE(window_.option_controls_enabled());
    }
  }
}

TEST_F(ExportFormatsTest, TheSaveDialogOffersTheTablesFormatsAndRemembersTheLastType) {
  Load({WriteTile("533945")});
  // The save dialog is cancelled, but the types it offered and the one it preselected are recorded
  // all the same.
  window_.ScriptCancelDxfPath();
  dialog_.OnCreateDxf();
  ASSERT_FALSE(window_.save_types().empty());
  EXPECT_EQ(U8(window_.save_types()[0].caption), "DXF ﾌｧｲﾙ (*.dxf)");
  EXPECT_EQ(window_.save_preselected(), 0);
  if (!convert::TrueScaleFormatsAvailable()) {
    EXPECT_EQ(window_.save_types().size(), 1u);  // only what this build writes
    return;
  }
  std::vector<std::string> captions;
  for (const auto& type : window_.save_types()) captions.push_back(U8(type.caption));
  EXPECT_THAT(captions, ::testing::IsSupersetOf({"DXF 実寸 (*.dxf)", "STL 実寸 (*.stl)",
                                                 "OBJ 実寸 (*.obj)", "glTF 実寸 (*.glb)"}));
  // One export as STL, then a cancelled save dialog: the second opening shows which type was
  // remembered. The preselected index is turned into its caption, so the check does not depend on
  // where STL stands in the table.
  window_.ScriptOutput(OutputPath("a.stl"), "STL");
  dialog_.OnCreateDxf();
  window_.ScriptCancelDxfPath();
  dialog_.OnCreateDxf();
  EXPECT_EQ(U8(window_.save_types()[static_cast<std::size_t>(window_.save_preselected())].caption),
            "STL 実寸 (*.stl)");
}

// The dialog's DXF is made of tiles' lines: GSI's grid is refused, with the formats to choose.
TEST_F(ExportFormatsTest, FgdInputWithTheTileDxfTypeIsRefusedNamingTheFormatsToChoose) {
  LoadFgd();
  // Two captions begin with "DXF", so the choice needs the word after it, in CP932 like the
  // captions themselves.
  window_.ScriptOutput(OutputPath("grid.dxf"), Utf8ToCp932("DXF ﾌｧｲﾙ"));
  dialog_.OnCreateDxf();
  EXPECT_NE(window_.save_preselected(), 0);  // a true-scale type comes first for a grid
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_THAT(U8(window_.messages()[0].text), HasSubstr("STL"));
  EXPECT_THAT(U8(window_.messages()[0].text), HasSubstr("DXF 実寸"));
  // The refusal must come before the output is opened, or an empty grid.dxf would be left behind.
  EXPECT_FALSE(std::ifstream(OutputPath("grid.dxf")).good());
}

TEST_F(ExportFormatsTest, AFileThatIsNoTileAtAllIsRefusedByName) {
  struct Case {
    const char* label;
    const char* name;
    std::string bytes;
    NotATile kind;  // kXml: another XML, which the FGD reader refuses by its root element
  };
  // The explicit length 11 keeps the zero bytes in the first sample. Without it the string would
  // end at the first of them, after four bytes.
  const Case cases[] = {
      {"binary", "photo.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11), NotATile::kBinary},
      {"text", "README.md", "# Samples\n\nThese files are ...\n", NotATile::kNoTileText},
      {"other XML", "map.xml", "<?xml version=\"1.0\"?>\n<kml><Document/></kml>\n", NotATile::kXml},
  };
  // A good tile is loaded first so that each refusal has something to leave untouched.
  const std::vector<std::string> loaded = WriteTiles({"533945"});
  Load(loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir_.Write(c.name, c.bytes);
    // Messages pile up over the cases, so each case counts from where the last one ended.
    const std::size_t before = window_.messages().size();
    window_.ScriptTileFiles({path});
    dialog_.OnOpenMapData();
    ASSERT_EQ(window_.messages().size(), before + 1);
    const UserMessage& refusal = window_.messages().back();
    if (c.kind == NotATile::kXml) {
      // The name may stand in the text or in the path of the message, so both are searched
      // together.
      EXPECT_THAT(refusal.text + refusal.path, HasSubstr(c.name));
      EXPECT_THAT(refusal.text, HasSubstr("not an FGD DEM"));
    } else {
      EXPECT_EQ(refusal.text, NotATileMessage(c.kind));
      EXPECT_EQ(refusal.path, path);
    }
    EXPECT_EQ(window_.list_rows().size(), 1u);  // the earlier load stays
    EXPECT_EQ(dialog_.tile_set().count, 1);
  }
}

// The box keeps its one fixed text; the line names the field, and the field has the focus.
TEST_F(ExportFormatsTest, AnInvalidOptionIsNamedAndFocused) {
  struct Case {
    const char* label;
    void (*type)(ConversionOptions&);
    const char* field;
    int control;
  };
  // The values fail in different ways: "x" and "z" are no numbers, 1.5 has a fraction where a base
  // is wanted, and 400 nines lie far beyond the largest double, about 1.8e308.
  const Case cases[] = {
      {"sea", [](ConversionOptions& o) { o.sea_value = "x"; }, "海域", control_ids::kSeaValue},
      {"ratio", [](ConversionOptions& o) { o.ratio = std::string(400, '9'); }, "縦横比",
       control_ids::kRatio},
      {"base X", [](ConversionOptions& o) { o.base_x = "1.5"; }, "基点 X", control_ids::kBaseX},
      {"base Z", [](ConversionOptions& o) { o.base_z = "z"; }, "基点 Z", control_ids::kBaseZ},
  };
  Load(WriteTiles({"533945"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The good options are put back at the end of each turn, so just one field is wrong at a time
    // and the line can name only that one.
    const ConversionOptions good = window_.controls;
    c.type(window_.controls);
    // No output path is scripted, because the options are checked before the save dialog would
    // open.
    dialog_.OnCreateDxf();
    EXPECT_EQ(window_.messages().back().text, kInvalidOptionsMessage);
    EXPECT_EQ(U8(window_.outcome_line()), U8(kInvalidOptionsMessage) + ": " + c.field);
    EXPECT_EQ(window_.focus(), c.control);
    window_.controls = good;
  }
}

TEST_F(ExportFormatsTest, AnAbortedBezierDxfSaysItIsIncompleteWithItsVertices) {
  Load(WriteTiles({"533945"}));
  window_.controls.surface_type = SurfaceType::kBezierMesh;
  window_.ScriptDxfPath(OutputPath("cut.dxf"));
  // The abort comes from inside the hundredth pump, while the output is still running, just as a
  // click would be handled.
  window_.OnPump(100, [this] { dialog_.OnAbort(); });
  dialog_.OnCreateDxf();
  const std::string line = U8(window_.outcome_line());
  EXPECT_THAT(line, HasSubstr("処理中止"));
  EXPECT_THAT(line, HasSubstr("途中まで"));
  // Two counts with a slash between them, as in "頂点 1,200 / 40,401)", with commas allowed in both.
  EXPECT_THAT(line, ::testing::ContainsRegex("頂点 [0-9,]+ / [0-9,]+\\)"));
  EXPECT_THAT(line, HasSubstr(OutputPath("cut.dxf")));
}

TEST_F(ExportFormatsTest, AnAbortedTrueScaleExportLeavesNoFileAndSaysSo) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  Load(WriteTiles({"533945"}));
  window_.ScriptOutput(OutputPath("cut.stl"), "STL");
  bool disabled_while_running = true;
  // The &= keeps a failure: one pump that finds the option controls enabled makes the flag false
  // for the rest of the run. The abort at the third pump shows that the check did run.
  window_.OnEveryPump([&] { disabled_while_running &= !window_.option_controls_enabled(); });
  window_.OnPump(3, [this] { dialog_.OnAbort(); });
  dialog_.OnCreateDxf();
  EXPECT_TRUE(disabled_while_running);
  EXPECT_TRUE(window_.option_controls_enabled());
  EXPECT_THAT(U8(window_.outcome_line()), HasSubstr("処理中止"));
  EXPECT_FALSE(std::ifstream(OutputPath("cut.stl")).good());
  // An abort is the user's own choice, so it is told in the line and not in a message box.
  EXPECT_TRUE(window_.messages().empty());
}

TEST_F(ExportFormatsTest, TheTileDxfSaysWhatItWroteAndANewLoadClearsTheLine) {
  Load(WriteTiles({"533945"}));
  window_.ScriptDxfPath(OutputPath("whole.dxf"));
  dialog_.OnCreateDxf();
  const std::string written = ReadAll(OutputPath("whole.dxf"));
  EXPECT_THAT(window_.outcome_line(), HasSubstr(OutputPath("whole.dxf")));
  std::string size = std::to_string(written.size());
  // Commas go in from the right, so an insertion never shifts a position still to come. For
  // 1234567 they go in at 4 and then at 1, giving 1,234,567; three digits or fewer get none.
  for (int i = static_cast<int>(size.size()) - 3; i > 0; i -= 3) size.insert(i, ",");
  EXPECT_THAT(window_.outcome_line(), HasSubstr(size));
  // The count is compared with its earlier value, because loads before this one may have reset the
  // line too.
  const int resets = window_.feedback_resets();
  Load(WriteTiles({"533946"}));
  EXPECT_GT(window_.feedback_resets(), resets);
  EXPECT_TRUE(window_.outcome_line().empty());
}

TEST_F(ExportFormatsTest, TheSecondDialogsSettingsAreKeptForTheSession) {
  EXPECT_EQ(dialog_.export_settings(), ExportSettings{});
  ExportSettings chosen;
  chosen.crs = 6677;
  chosen.sea_as_hole = true;
  chosen.origin = "0,0";
  window_.ScriptExportSettings(chosen);
  dialog_.OnCommand(control_ids::kExportSettings);
  EXPECT_EQ(dialog_.export_settings(), chosen);
  window_.ScriptExportSettings(std::nullopt);  // cancelled: nothing changes
  dialog_.OnCommand(control_ids::kExportSettings);
  // The second dialog opened with the settings kept from the first time, not with the defaults.
  EXPECT_EQ(window_.settings_shown(), chosen);
  EXPECT_EQ(dialog_.export_settings(), chosen);
}

TEST_F(ExportFormatsTest, SettingsReachTheExportAsTheCommandLinesOptions) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  const std::vector<std::string> tiles = {WriteTile("533945", "RIDGE")};
  Load(tiles);
  // Each field set here has its counterpart in the command line below: crs becomes EPSG:6677,
  // exact_elevation becomes "--elevation exact", and solid with its base becomes "--solid 5".
  // Equal bytes show that none was lost on the way.
  ExportSettings chosen;
  chosen.crs = 6677;
  chosen.origin = "0,0";
  chosen.exact_elevation = true;
  chosen.solid = true;
  chosen.solid_base = "5";
  window_.ScriptExportSettings(chosen);
  dialog_.OnExportSettings();
  window_.ScriptOutput(OutputPath("solid.stl"), "STL");
  dialog_.OnCreateDxf();
  // A change of datum (Tokyo tiles in a JGD2011 zone) is told in a box after the export.
  EXPECT_LE(window_.messages().size(), 1u);
  EXPECT_EQ(ReadAll(OutputPath("solid.stl")),
            ConvertedByCommandLine("--format stl --crs EPSG:6677 --origin 0,0 --elevation exact "
                                   "--solid 5",
                                   tiles.front(), OutputPath("cli.stl")));
  EXPECT_THAT(window_.outcome_line(), HasSubstr("EPSG:6677"));
}

TEST_F(ExportFormatsTest, WithoutShadeTheShadeButtonStaysDisabled) {
  // Set before the load, since loading tiles is what would otherwise enable the button. It is
  // checked again after an output, when the end of the busy state enables the buttons anew.
  window_.SetShadeAvailable(false);
  Load(WriteTiles({"533945"}));
  EXPECT_FALSE(window_.enabled(control_ids::kCreateShade));
  window_.ScriptDxfPath(OutputPath("x.dxf"));
  dialog_.OnCreateDxf();
  EXPECT_FALSE(window_.enabled(control_ids::kCreateShade));
  EXPECT_TRUE(window_.enabled(control_ids::kCreateDxf));
}

}  // namespace
}  // namespace tolven::testing
