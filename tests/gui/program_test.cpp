// The program as the user starts it: files on its command line load as if chosen, and the
// preview window shows the command line's picture, scaled to the screen.
#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "convert/export.h"
#include "gui/elevation_app.h"
#include "gui/export_settings_dialog.h"
#include "gui/main_window.h"
#include "gui/preview_window.h"
#include "gui/program_dialog.h"
#include "support/temp_dir.h"
#include "wx_test_env.h"

namespace tolven::gui::testing {
namespace {
namespace ids = control_ids;

// name is relative to the samples folder, as in "ridge-2x2/533935.mem".
std::string Sample(const std::string& name) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/" + name;
}

std::vector<std::string> RidgeTiles() {
  // The order matters to the first test: the grid order it expects starts with 533945, so a list
  // that merely kept the argument order, with 533935 first, would fail there.
  return {Sample("ridge-2x2/533935.mem"), Sample("ridge-2x2/533936.mem"),
          Sample("ridge-2x2/533945.mem"), Sample("ridge-2x2/533946.mem")};
}

// What the list and the name field show.
struct Shown {
  std::vector<std::string> files;
  std::string name;
  bool preview_enabled = false;
};

// Copies everything out as plain values, so the tests can check it after RunMainDialog has
// returned and the window is closed.
Shown ShownIn(MainWindow& window) {
  Shown shown;
  auto* list = dynamic_cast<wxListCtrl*>(window.Control(ids::kTileList));
  for (long row = 0; list != nullptr && row < list->GetItemCount(); ++row)
    shown.files.push_back(list->GetItemText(row, 0).utf8_string());
  if (auto* name = dynamic_cast<wxTextCtrl*>(window.Control(ids::kName)))
    shown.name = name->GetValue().utf8_string();
  shown.preview_enabled = window.Control(ids::kPreview)->IsEnabled();
  return shown;
}

TEST(ProgramTest, FilesOnTheCommandLineAreListedAsIfChosen) {
  struct Case {
    const char* label;
    std::vector<std::string> paths;
    std::vector<std::string> files;  // the list's first column
    const char* name;
  };
  std::vector<Case> cases = {
      // In grid order: the northern row first.
      {"four tiles", RidgeTiles(), {"533945.mem", "533946.mem", "533935.mem", "533936.mem"}, ""}};
  if (convert::FgdInputAvailable()) {
    cases.push_back({"GSI's 10 m ZIP",
                     {Sample("fgd/FG-GML-533945-DEM10B-20161001.zip")},
                     {"533945"},
                     "DEM10B_533945"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Dialogs() is one object for the whole process, so records left by an earlier test or row
    // would otherwise fail the emptiness check below.
    Dialogs().shown.clear();
    Shown shown;
    bool ran = false;
    RunMainDialog(c.paths, [&](MainWindow& window) {
      ran = true;
      shown = ShownIn(window);
      window.EndDialog(ids::kOk);
    });
    ASSERT_TRUE(ran);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(Dialogs().shown.empty()) << Dialogs().shown.front().message;
    EXPECT_EQ(shown.files, c.files);
    if (*c.name != '\0') {
      EXPECT_EQ(shown.name, c.name);
    }
    EXPECT_TRUE(shown.preview_enabled);
  }
}

TEST(ProgramTest, WithoutFilesTheListStaysEmptyAndThePreviewOff) {
  Shown shown;
  RunMainDialog({}, [&](MainWindow& window) {
    shown = ShownIn(window);
    window.EndDialog(ids::kOk);
  });
  EXPECT_TRUE(shown.files.empty());
  EXPECT_FALSE(shown.preview_enabled);
}

// The window's picture is the command line's PNG, pixel for pixel; what it shows is that picture
// scaled to fit the screen, its shape kept.
TEST(ProgramTest, ThePreviewWindowShowsTheCommandLinesPicture) {
  if (!convert::TrueScaleFormatsAvailable()) GTEST_SKIP();
  tolven::testing::TempDir dir;
  const std::string png = (dir.path() / "preview.png").string();
  std::string command = std::string(TOLVEN_CONVERT) + " -q --preview '" + png + "'";
  for (const std::string& tile : RidgeTiles()) command += " '" + tile + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  wxImage::AddHandler(new wxPNGHandler);
  const wxImage expected(wxString::FromUTF8(png), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(expected.IsOk());

  // Set at the end of the observer's checks, so that a preview that never opens is reported
  // instead of leaving those checks silently unrun.
  bool compared = false;
  wxString text;
  RunMainDialog(RidgeTiles(), [&](MainWindow& window) {
    // Has to be in place before the click below, which opens the preview. The observer closes the
    // window itself, because the dialog hook lets a PreviewWindow run for real instead of
    // answering it.
    window.SetPreviewObserver([&](PreviewWindow& preview) {
      const preview::PreviewImage& picture = preview.picture();
      EXPECT_EQ(picture.width, expected.GetWidth());
      EXPECT_EQ(picture.height, expected.GetHeight());
      // wxImage holds three bytes per pixel with no padding between rows, so 200 x 100 pixels make
      // 60000 bytes. The casts come first so that the product is computed in std::size_t, not int.
      const std::size_t bytes = static_cast<std::size_t>(expected.GetWidth()) *
                                static_cast<std::size_t>(expected.GetHeight()) * 3;
      // The size is compared first, because std::equal takes its length from picture.rgb alone and
      // would read past the end of expected's data if picture.rgb were longer.
      EXPECT_TRUE(picture.rgb.size() == bytes &&
                  std::equal(picture.rgb.begin(), picture.rgb.end(), expected.GetData()))
          << "the pixels differ";
      const wxImage& shown = preview.shown_image();
      const wxSize room = PreviewRoom(&preview);
      EXPECT_LE(shown.GetWidth(), room.x);
      EXPECT_LE(shown.GetHeight(), room.y);
      // The shown sides are whole pixels, so the ratio may shift a little: 1000 x 700 shown as 333
      // x 233 gives 1.4292 against 1.4286, well within 0.01.
      EXPECT_NEAR(static_cast<double>(shown.GetWidth()) / shown.GetHeight(),
                  static_cast<double>(picture.width) / picture.height, 0.01);
      text = preview.text();
      compared = true;
      preview.Close();
    });
    wxCommandEvent click(wxEVT_BUTTON, ids::kPreview);
    // ProcessEvent is synchronous: the button's handler has run to its end before EndDialog is
    // called.
    window.Control(ids::kPreview)->GetEventHandler()->ProcessEvent(click);
    window.EndDialog(ids::kOk);
  });
  EXPECT_TRUE(compared);
  EXPECT_NE(text.Find(wxString::FromUTF8("ピクセル")), wxNOT_FOUND) << text.utf8_string();
  EXPECT_NE(text.Find("Tokyo"), wxNOT_FOUND) << text.utf8_string();
}

// The settings dialog's bound: shown as kept, read back as typed, refused by name when unusable.
TEST(SettingsDialogTest, TheBoundsFieldsRoundTripAndAnUnusableOneIsRefusedByName) {
  ExportSettings kept;
  kept.max_error = "1.5";
  kept.max_triangles = "2000";
  auto* dialog = new ExportSettingsDialog(nullptr, kept);
  dialog->Show();
  EXPECT_EQ(dialog->Settings(), kept);
  // The two fields, told by the values they show.
  wxTextCtrl* max_error = nullptr;
  wxTextCtrl* max_triangles = nullptr;
  // Only direct children are searched, and the two kept values differ, so each value can identify
  // its own field.
  for (wxWindow* child : dialog->GetChildren()) {
    auto* text = dynamic_cast<wxTextCtrl*>(child);
    if (text == nullptr) continue;
    if (text->GetValue() == "1.5") max_error = text;
    if (text->GetValue() == "2000") max_triangles = text;
  }
  ASSERT_NE(max_error, nullptr);
  ASSERT_NE(max_triangles, nullptr);
  struct Case {
    const char* label;
    const char* error;
    const char* triangles;
    wxTextCtrl* focused;
    const char* named;
  };
  const Case cases[] = {
      {"a word for the bound", "abc", "", max_error, "最大誤差"},
      {"no triangles", "1", "0", max_triangles, "最大三角形数"},
      {"a budget without a bound", "", "10", max_error, "最大誤差"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    max_error->ChangeValue(c.error);
    max_triangles->ChangeValue(c.triangles);
    Dialogs().shown.clear();
    // The refusal opens a message box, which the dialog hook records and answers at once, so this
    // call does not wait for a user.
    EXPECT_FALSE(dialog->TransferDataFromWindow());
    ASSERT_EQ(Dialogs().shown.size(), 1u);
    EXPECT_NE(Dialogs().shown[0].message.Find(wxString::FromUTF8(c.named)), wxNOT_FOUND)
        << Dialogs().shown[0].message.utf8_string();
    // A focus change may take effect only once the toolkit has handled its events.
    ProcessEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(wxWindow::FindFocus(), c.focused);
  }
  max_error->ChangeValue("0.5");
  max_triangles->ChangeValue("");
  EXPECT_TRUE(dialog->TransferDataFromWindow());
  // The dialog was built with 1.5, so 0.5 here shows that an accepted transfer replaces the kept
  // settings.
  EXPECT_EQ(dialog->Settings().max_error, "0.5");
  EXPECT_EQ(dialog->Settings().max_triangles, "");
  // Destroy only schedules the deletion of a top-level window; the events handled afterwards carry
  // it out while the toolkit still runs.
  dialog->Destroy();
  ProcessEventsFor(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace tolven::gui::testing
