// tolven_gui_snapshot: screenshots of the main dialog with the ridge samples loaded, and of the
// about box, for looking at the layout and for the README. Run it on a display, e.g.
//   xvfb-run -a -s "-screen 0 1024x768x24" build/<preset>/tests/gui/tolven_gui_snapshot OUT_DIR
//   [FACE]
// It writes OUT_DIR/dialog.png and OUT_DIR/about.png (with ImageMagick's import), then with GSI's
// 10 m download loaded OUT_DIR/dialog-fgd.png, the settings dialog OUT_DIR/settings.png and the
// dialog after writing an STL of it OUT_DIR/dialog-fgd-exported.png, and the preview windows of
// both (OUT_DIR/preview-ridge.png, OUT_DIR/preview-fgd.png). With FACE the main dialog is drawn in
// that font instead of the one the program chooses.
#include <wx/app.h>
#include <wx/evtloop.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/main_dialog.h"
#include "gui/about_box.h"
#include "gui/elevation_app.h"
#include "gui/export_settings_dialog.h"
#include "gui/main_window.h"
#include "gui/preview_window.h"
#include "gui/program_dialog.h"
#include "wx_test_env.h"

namespace {

class SnapshotApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

bool Grab(wxWindow* window, const std::string& path) {
  tolven::gui::testing::ProcessEventsFor(std::chrono::milliseconds(500));
  const unsigned long xid = tolven::gui::testing::XWindowOf(window);
  const std::string command = "import -window " + std::to_string(xid) + " '" + path + "'";
  const bool ok = xid != 0 && std::system(command.c_str()) == 0;
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tolven_gui_snapshot OUT_DIR [FACE]\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string face = argc == 3 ? argv[2] : "";
  wxApp::SetInstance(new SnapshotApp);
  int toolkit_argc = 1;  // the toolkit sees no arguments of ours
  if (!wxEntryStart(toolkit_argc, argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "tolven_gui_snapshot needs a display (run it under xvfb-run -a)\n");
    return 1;
  }
  bool ok = true;
  {
    wxGUIEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    const wxFont font = face.empty() ? tolven::gui::DialogFont()
                                     : wxFont(wxFontInfo(9).FaceName(wxString::FromUTF8(face)));
    auto* window = new tolven::gui::MainWindow(nullptr, font);
    tolven::CMainDialog dialog(*window, tolven::gui::ProgramDesktop());
    const std::string samples = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";
    const std::vector<std::string> tiles = {samples + "533935.mem", samples + "533936.mem",
                                            samples + "533945.mem", samples + "533946.mem"};
    window->SetTileFileChooser([&tiles] { return std::optional(tiles); });
    tolven::gui::WireProgramDialog(*window, dialog);
    window->Show();
    tolven::gui::testing::ProcessEventsFor(std::chrono::milliseconds(300));
    dialog.OnOpenMapData();
    ok = Grab(window, out + "/dialog.png") && ok;
    // The preview window, taken once it shows its picture.
    const auto grab_preview = [&](const std::string& name) {
      bool shown = false;
      window->SetPreviewObserver([&](tolven::gui::PreviewWindow& preview) {
        shown = Grab(&preview, out + "/" + name);
        preview.Close();
      });
      dialog.OnPreview();
      ok = shown && ok;
    };
    grab_preview("preview-ridge.png");

    auto* about = new tolven::gui::CAboutDialog(window);
    about->Show();
    ok = Grab(about, out + "/about.png") && ok;
    about->Destroy();

    // GSI's download, the second dialog, and the line after an export.
    const std::vector<std::string> fgd = {std::string(TOLVEN_SOURCE_DIR) +
                                          "/samples/fgd/FG-GML-533945-DEM10B-20161001.zip"};
    window->SetTileFileChooser([&fgd] { return std::optional(fgd); });
    dialog.OnOpenMapData();
    ok = Grab(window, out + "/dialog-fgd.png") && ok;
    grab_preview("preview-fgd.png");
    auto* settings = new tolven::gui::ExportSettingsDialog(window, tolven::ExportSettings{});
    settings->Show();
    ok = Grab(settings, out + "/settings.png") && ok;
    settings->Destroy();
    const std::string stl = out + "/snapshot-terrain.stl";
    window->SetOutputChooser([&stl](const auto& types, int) {
      for (std::size_t i = 0; i < types.size(); ++i) {
        if (types[i].extension == "stl") {
          return std::optional(tolven::WindowLayer::SavedPath{stl, static_cast<int>(i)});
        }
      }
      return std::optional<tolven::WindowLayer::SavedPath>();
    });
    dialog.OnCreateDxf();
    ok = Grab(window, out + "/dialog-fgd-exported.png") && ok;
    std::remove(stl.c_str());
    window->Destroy();
    tolven::gui::testing::ProcessEventsFor(std::chrono::milliseconds(50));
    wxEventLoopBase::SetActive(nullptr);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return ok ? 0 : 1;
}
