// The dialog's preview window and the simplified surface's bound of the second dialog: the
// picture is the command line's --preview picture pixel for pixel, and the bound writes what
// --max-error writes.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/export_settings.h"
#include "convert/export.h"
#include "dialog_fixture.h"
#include "support/png_reading.h"
#include "text/cp932.h"

namespace tolven::testing {
namespace {

using ::testing::HasSubstr;

std::string Sample(const std::string& name) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/" + name;
}

// Binary mode keeps every byte as written. A file that cannot be opened gives an empty string and
// no error, so a caller comparing two files must also check that one of them is not empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each path gets a leading space and single quotes, so the shell takes it as one argument even
// with spaces in it. A path must not itself hold a single quote. {"a", "b c"} gives " 'a' 'b c'".
std::string Quoted(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) text += " '" + path + "'";
  return text;
}

// Runs tolven-convert with options on inputs; true when it succeeded.
bool RunCommandLine(const std::string& options, const std::vector<std::string>& inputs) {
  const std::string command = std::string(TOLVEN_CONVERT) + " -q " + options + Quoted(inputs);
  const int status = std::system(command.c_str());
  // An EXPECT, so the failing command is printed and the caller still gets false; the callers wrap
  // the call in ASSERT_TRUE to stop before they read an output that was not written.
  EXPECT_EQ(status, 0) << command;
  return status == 0;
}

using tolven::testing::Png;
using tolven::testing::ReadPng;

// The window's texts are CP932 bytes while the literals in these tests are UTF-8, so a text is
// converted before it is searched, compared or printed.
std::string U8(const std::string& cp932) { return Cp932ToUtf8(cp932); }

// A file's bytes with LandXML's date and time of writing blanked: they differ between two runs.
std::string WithoutWritingTime(std::string bytes) {
  for (const char* attribute : {" date=\"", " time=\""}) {
    const std::size_t at = bytes.find(attribute);
    // Only the first 1000 bytes are considered, so a chance match deeper in a file's data stays in
    // the comparison. A format without these attributes passes through unchanged.
    if (at == std::string::npos || at > 1000) continue;
    const std::size_t start = at + std::strlen(attribute);
    const std::size_t end = bytes.find('"', start);
    // The value is overwritten with as many dashes as it had bytes, so the length stays the same:
    // date="2024-01-02" becomes date="----------". Without a closing quote nothing is replaced.
    if (end != std::string::npos) bytes.replace(start, end - start, end - start, '-');
  }
  return bytes;
}

class PreviewWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests of this fixture need no check
    // of their own.
    if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP() << "this build has no true-scale grid";
  }
};

// The picture the window shows is the one --preview writes for the same input and options.
TEST_F(PreviewWindowTest, ThePictureIsTheCommandLinesPngPixelForPixel) {
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    Density density;
    const char* options;  // the command line's for that density
  };
  const std::vector<std::string> ridge = {
      Sample("ridge-2x2/533935.mem"), Sample("ridge-2x2/533936.mem"),
      Sample("ridge-2x2/533945.mem"), Sample("ridge-2x2/533946.mem")};
  std::vector<Case> cases = {
      {"ridge 2x2 tiles", ridge, Density::kEveryPoint, ""},
      {"ridge at 1/2", ridge, Density::kEverySecond, "--density 1/2"},
      {"coast tile", {Sample("coast-1x1/503366.mem")}, Density::kEveryPoint, ""}};
  // Reading FGD input depends on the build, so this case joins the table only where it is
  // available.
  if (convert::FgdInputAvailable()) {
    cases.push_back({"FGD 10 m ZIP",
                     {Sample("fgd/FG-GML-533945-DEM10B-20161001.zip")},
                     Density::kEveryPoint,
                     ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Load(c.inputs);
    EXPECT_TRUE(window_.preview_enabled());
    // The controls start from the options the dialog holds after the load, so the density set next
    // is the one setting chosen by the case.
    window_.controls = dialog_.options();
    window_.controls.density = c.density;
    // The window lives through all the cases and its count keeps growing, so each case checks for
    // one more than before.
    const int shown_before = window_.previews_shown();
    // Sent as the button's command, so the way from the control id to the preview is tested too;
    // the later tests call OnPreview directly.
    dialog_.OnCommand(control_ids::kPreview);
    ASSERT_EQ(window_.previews_shown(), shown_before + 1);
    ASSERT_TRUE(window_.messages().empty()) << U8(window_.messages().back().text);
    const std::string png = OutputPath("preview.png");
    ASSERT_TRUE(RunCommandLine(std::string(c.options) + " --preview '" + png + "'", c.inputs));
    const Png expected = ReadPng(png);
    const preview::PreviewImage& shown = window_.preview_image();
    // Stops on an empty reference picture, which would otherwise equal the empty image the window
    // keeps when a preview does not finish.
    ASSERT_GT(expected.width, 0);
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.height, expected.height);
    // Compared inside EXPECT_TRUE so that a failure prints one short line and not the bytes of
    // both pictures.
    EXPECT_TRUE(shown.rgb == expected.rgb) << "the pixels differ";
    // The facts beside it: the grid's rows and columns, its spacing, datum and the picture's size.
    const preview::GridFacts& f = shown.facts;
    const std::string text = U8(window_.preview_text());
    EXPECT_THAT(text, HasSubstr("格子 " + std::to_string(f.rows) + " 行 × " +
                                std::to_string(f.columns) + " 列"));
    EXPECT_THAT(text, HasSubstr(grid::DatumName(f.datum)));
    EXPECT_THAT(text, HasSubstr("データなし"));
    EXPECT_THAT(text, HasSubstr("画像 " + std::to_string(expected.width) + " × " +
                                std::to_string(expected.height) + " ピクセル"));
  }
}

TEST_F(PreviewWindowTest, ClosingTheWindowAtOnceStopsThePicture) {
  Load({Sample("ridge-2x2/533935.mem")});
  window_.controls = dialog_.options();
  // Makes ShowPreview stop the job before it waits for it. The job then does not end as done, and
  // the window keeps an empty image of width 0 with the text for a stopped picture.
  window_.ScriptPreviewClosedAtOnce();
  dialog_.OnPreview();
  EXPECT_EQ(window_.previews_shown(), 1);
  EXPECT_EQ(window_.preview_image().width, 0);
  EXPECT_EQ(U8(window_.preview_text()), "中止しました");
  EXPECT_TRUE(window_.messages().empty());
}

TEST_F(PreviewWindowTest, AnInvalidOptionIsRefusedAsForAnExportAndNoWindowOpens) {
  Load({Sample("ridge-2x2/533935.mem")});
  window_.controls = dialog_.options();
  // Not a number, so the option check fails. The message and the focus on this field must come
  // without ShowPreview being reached, hence the count of 0.
  window_.controls.sea_value = "sea";
  dialog_.OnPreview();
  EXPECT_EQ(window_.previews_shown(), 0);
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_EQ(window_.focus(), control_ids::kSeaValue);
}

// Settings that shape only a mesh (a Bezier mesh with holes, a bound the Bezier mesh cannot
// hold) change nothing in the picture and do not keep it from being made.
TEST_F(PreviewWindowTest, SettingsOfTheMeshAloneDoNotRefuseThePicture) {
  Load({Sample("ridge-2x2/533935.mem")});
  window_.controls = dialog_.options();
  dialog_.OnPreview();
  // A copy is needed, since the second preview overwrites the image the window holds.
  const preview::PreviewImage plain = window_.preview_image();
  ExportSettings settings;
  settings.dxf_mesh = mesh::DxfMesh::kBezier;
  settings.sea_as_hole = true;
  settings.max_error = "1";
  window_.ScriptExportSettings(settings);
  dialog_.OnExportSettings();
  dialog_.OnPreview();
  EXPECT_TRUE(window_.messages().empty()) << U8(window_.messages().back().text);
  // Two previews prove that the second picture was really made; with one, the comparison below
  // would set the first picture against itself. The width check after it rules out two empty
  // pictures.
  EXPECT_EQ(window_.previews_shown(), 2);
  EXPECT_TRUE(window_.preview_image().rgb == plain.rgb);
  EXPECT_GT(plain.width, 0);
}

TEST_F(PreviewWindowTest, TheButtonWaitsForALoadAndIsOffDuringAnExport) {
  EXPECT_FALSE(window_.preview_enabled());
  Load({Sample("ridge-2x2/533935.mem")});
  EXPECT_TRUE(window_.preview_enabled());
  bool enabled_during_export = true;
  // The flag starts true and turns false once a pump finds the button disabled. An export that
  // never pumped would leave it true and fail the test, so the check also needs the export to pump
  // at least once.
  window_.OnEveryPump([&] { enabled_during_export &= window_.preview_enabled(); });
  window_.ScriptDxfPath(OutputPath("x.dxf"));
  dialog_.OnCreateDxf();
  EXPECT_FALSE(enabled_during_export);
  EXPECT_TRUE(window_.preview_enabled());
}

// ---- The bound of a simplified surface (最大誤差, 最大三角形数)

class SurfaceBoundTest : public DialogTest {};

TEST_F(SurfaceBoundTest, TheBoundWritesWhatMaxErrorWrites) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  struct Case {
    const char* type;  // the start of the save dialog's caption
    const char* extension;
    const char* max_error;
    const char* max_triangles;
    const char* options;  // the command line's
  };
  // The rows cover a bound alone, a bound with a triangle budget, and blank fields, which stand
  // for the full grid. The options of each row must say the same as its two fields, or the files
  // would differ for a reason outside the dialog.
  const Case cases[] = {
      {"STL", "stl", "1", "", "--format stl --max-error 1"},
      {"OBJ", "obj", "2.5", "", "--format obj --max-error 2.5"},
      {"glTF", "glb", "1", "300", "--format glb --max-error 1 --max-triangles 300"},
      {"LandXML", "xml", "1", "", "--format landxml --max-error 1"},
      {"LandXML", "xml", "", "", "--format landxml"},
      {"STL", "stl", "", "", "--format stl"},
  };
  std::vector<std::vector<std::string>> inputs = {{Sample("ridge-2x2/533945.mem")}};
  if (convert::FgdInputAvailable())
    inputs.push_back({Sample("fgd/FG-GML-533945-DEM10B-20161001.zip")});
  for (const std::vector<std::string>& input : inputs) {
    Load(input);
    for (const Case& c : cases) {
      SCOPED_TRACE(input.front() + ": " + c.options);
      ExportSettings settings;
      settings.max_error = c.max_error;
      settings.max_triangles = c.max_triangles;
      // Scripted for the blank cases too, because the dialog keeps its settings from one export to
      // the next: without this the fifth case would still run with the bound "1" of the fourth.
      window_.ScriptExportSettings(settings);
      dialog_.OnExportSettings();
      const std::string written = OutputPath(std::string("dialog.") + c.extension);
      // The second argument selects the file type: the window takes the first offered type whose
      // caption begins with it.
      window_.ScriptOutput(written, c.type);
      dialog_.OnCreateDxf();
      // Tokyo tiles placed in a JGD2011 zone are told of in a box; nothing else may be shown.
      for (const UserMessage& message : window_.messages())
        EXPECT_THAT(message.text, ::testing::Not(HasSubstr("max"))) << U8(message.text);
      window_.ClearMessages();  // the next case starts afresh
      const std::string reference = OutputPath(std::string("cli.") + c.extension);
      ASSERT_TRUE(RunCommandLine(std::string(c.options) + " -o '" + reference + "'", input));
      const std::string dialog_bytes = WithoutWritingTime(ReadAll(written));
      const std::string command_line_bytes = WithoutWritingTime(ReadAll(reference));
      // ReadAll gives an empty string for a missing file, so without this check two missing files
      // would count as equal.
      EXPECT_FALSE(command_line_bytes.empty());
      // A plain comparison keeps the bytes of a mesh file out of the failure text; the two sizes
      // are printed in their place.
      EXPECT_TRUE(dialog_bytes == command_line_bytes)
          << dialog_bytes.size() << " bytes from the dialog, " << command_line_bytes.size()
          << " from the command line";
      EXPECT_THAT(window_.outcome_line(), HasSubstr(written));
    }
  }
}

TEST_F(SurfaceBoundTest, TheSaveDialogOffersLandXmlFromTheTable) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  Load({Sample("ridge-2x2/533945.mem")});
  // Cancelling is enough here, because the window notes the offered types before it looks for an
  // answer.
  window_.ScriptCancelDxfPath();
  dialog_.OnCreateDxf();
  bool offered = false;
  // rfind with position 0 can match only at the start, so this asks whether the caption begins
  // with LandXML.
  for (const WindowLayer::SaveType& type : window_.save_types())
    offered |= type.caption.rfind("LandXML", 0) == 0 && type.extension == "xml";
  EXPECT_TRUE(offered);
}

// Calls the check directly, with no dialog or window. It returns one field, and a budget without a
// bound has a value of its own: "" with "500" gives kMaxTrianglesWithoutError, whose message names
// the missing bound and not the budget.
TEST(SurfaceBoundSettingsTest, AnInvalidBoundIsRefusedNamingTheField) {
  struct Case {
    const char* label;
    const char* max_error;
    const char* max_triangles;
    SettingsField field;
    const char* named;  // in the message
  };
  const Case cases[] = {
      {"a word", "one", "", SettingsField::kMaxError, "最大誤差"},
      {"zero", "0", "", SettingsField::kMaxError, "最大誤差"},
      {"negative", "-1", "", SettingsField::kMaxError, "最大誤差"},
      {"not a number", "nan", "", SettingsField::kMaxError, "最大誤差"},
      {"infinite", "inf", "", SettingsField::kMaxError, "最大誤差"},
      {"no triangles", "1", "0", SettingsField::kMaxTriangles, "最大三角形数"},
      {"a fraction of triangles", "1", "1.5", SettingsField::kMaxTriangles, "最大三角形数"},
      {"signed triangles", "1", "-5", SettingsField::kMaxTriangles, "最大三角形数"},
      {"a budget without a bound", "", "500", SettingsField::kMaxTrianglesWithoutError, "最大誤差"},
      {"both valid, with spaces", " 0.5 ", " 500 ", SettingsField::kNone, ""},
      {"neither (the full grid)", "", "", SettingsField::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExportSettings settings;
    settings.max_error = c.max_error;
    settings.max_triangles = c.max_triangles;
    const SettingsField field = FirstInvalidSetting(settings);
    EXPECT_EQ(field, c.field);
    // kNone means that nothing is wrong, so there is no message to look into.
    if (field != SettingsField::kNone) {
      EXPECT_THAT(U8(SettingsFieldMessage(field)), HasSubstr(c.named));
    }
  }
}

// A Bezier mesh cannot hold a simplified surface: the export room's refusal is shown, nothing
// is written.
TEST_F(SurfaceBoundTest, ABoundWithTheBezierMeshIsRefusedBeforeAnythingIsWritten) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  Load({Sample("ridge-2x2/533945.mem")});
  ExportSettings settings;
  // The bound and the Bezier mesh are each accepted by the settings dialog; the refusal comes from
  // the two together, and only at the export.
  settings.max_error = "1";
  settings.dxf_mesh = mesh::DxfMesh::kBezier;
  window_.ScriptExportSettings(settings);
  dialog_.OnExportSettings();
  // Captions are matched byte by byte in CP932, so the UTF-8 literal has to be converted first.
  window_.ScriptOutput(OutputPath("bezier.dxf"), Utf8ToCp932("DXF 実寸"));
  dialog_.OnCreateDxf();
  ASSERT_EQ(window_.messages().size(), 1u);
  EXPECT_THAT(window_.messages()[0].text, HasSubstr("bezier"));
  // The file must not exist at all: a refusal after the output was opened could leave an empty one
  // behind.
  EXPECT_FALSE(std::ifstream(OutputPath("bezier.dxf")).good());
}

}  // namespace
}  // namespace tolven::testing
