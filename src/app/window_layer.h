// WindowLayer: every operation the main dialog needs of its window, and nothing of any toolkit.
//
// The wxWidgets dialog implements it for the program; the dialog tests implement it with a
// recording fake. All texts are cp932.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/export_settings.h"
#include "host/user_message.h"
#include "options/conversion_options.h"

namespace tolven {

class PreviewJob;

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

  virtual void EnableControl(int control_id, bool enabled) = 0;
  // The application icon as the window's big icon, then as its small icon.
  virtual void SetIcons() = 0;

  // The tile list (report view).
  virtual void InsertListColumn(int column, const std::string& heading, int width_pixels) = 0;
  virtual void DeleteAllListRows() = 0;
  virtual void InsertListRow(int row, const std::string& column0_text) = 0;
  virtual void SetListText(int row, int column, const std::string& text) = 0;

  // The progress bar.
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressPos(int position) = 0;
  virtual void DeltaProgressPos(int delta) = 0;

  // A modal message box with OK, an exclamation icon and the program's name as caption.
  virtual void ShowMessage(const UserMessage& message) = 0;
  // The open dialog (several files, every file shown): full paths, or nullopt when cancelled.
  virtual std::optional<std::vector<std::string>> ChooseTileFiles() = 0;
  // The save dialog (default extension "dxf", confirmation before replacing): nullopt on cancel.
  virtual std::optional<std::string> ChooseDxfPath() = 0;
  virtual void RunAboutBox() = 0;

  // The save dialog with a choice of file types (types[i] the i-th, preselected chosen first):
  // the path and the index of the type chosen, or nullopt on cancel. A window without the choice
  // offers the first type only, through ChooseDxfPath.
  struct SaveType {
    std::string caption;    // cp932, e.g. "STL (*.stl)"
    std::string extension;  // without the dot: the default extension of that type
  };
  struct SavedPath {
    std::string path;
    int type = 0;
  };
  virtual std::optional<SavedPath> ChooseOutputPath(const std::vector<SaveType>& types,
                                                    int preselected) {
    static_cast<void>(types);
    static_cast<void>(preselected);
    std::optional<std::string> path = ChooseDxfPath();
    if (!path) return std::nullopt;
    return SavedPath{std::move(*path), 0};
  }
  // The second dialog (出力設定): shows settings and, when the user accepts, leaves the edited
  // values in it and returns true. It refuses a setting FirstInvalidSetting names itself.
  virtual bool RunExportSettings(ExportSettings& settings) {
    static_cast<void>(settings);
    return false;
  }
  // The line under the list that says how the last command ended: text (cp932; empty clears
  // it), then the file concerned (the file system's bytes), when there is one.
  virtual void SetOutcomeLine(const std::string& text, const std::string& path = {}) {
    static_cast<void>(text);
    static_cast<void>(path);
  }
  // As a new set of map data is loaded or an output's error is shown: the progress bar back at
  // its minimum, the outcome line cleared. (A cancelled or refused load changes nothing.)
  virtual void ResetFeedback() {}
  // The option controls (and the settings button) follow the buttons' busy state: disabled while
  // an output runs.
  virtual void EnableOptionControls(bool enabled) { static_cast<void>(enabled); }
  // Puts the keyboard focus on a control (an option field that was refused).
  virtual void FocusControl(int control_id) { static_cast<void>(control_id); }
  // The preview window (プレビュー): shows how far job has got while it makes the picture, then
  // the picture with PreviewText(job) (preview_job.h) beside it; returns when the user closes the
  // window, which stops a job still running. The window stays responsive meanwhile.
  virtual void ShowPreview(PreviewJob& job) { static_cast<void>(job); }
  // The preview's button: enabled once map data is loaded, disabled while an output runs (it
  // starts disabled).
  virtual void EnablePreview(bool enabled) { static_cast<void>(enabled); }
  // Whether Shade can run beside this program (only on Windows); where it cannot, the Shade
  // button stays disabled.
  virtual bool ShadeAvailable() const { return true; }

  // Handles at most one pending event; returns at once when nothing is pending.
  virtual void PumpOneMessage() = 0;
  // How many pump calls of an output make one PumpOneMessage call, asked after each: every call
  // (1) unless the window has its own way of letting calls pass.
  virtual std::uint32_t PumpInterval() const { return 1; }
  // Pumps while an output waits for a slow file (every few milliseconds, not per point). Nothing
  // unless the window has its own clock for looking at events.
  virtual void PumpWhileWaiting() {}

  // The two directions of the exchange between the option controls and the option fields.
  // Saving: every field takes its control's value (a radio group with nothing checked gives -1).
  virtual void SaveOptionControls(ConversionOptions& options) = 0;
  // Loading: every control shows its field; the ratio combo selects ComboSelectionFor(...).
  virtual void LoadOptionControls(const ConversionOptions& options) = 0;

  // Ends the modal dialog with result.
  virtual void EndDialog(int result) = 0;
};

// The option choices as the indexes of their radio buttons, and back. A surface group with any
// other button checked, or none (-1), reads as the Bezier mesh; a density group as 1/4.
SurfaceType SurfaceTypeOfRadio(int index);
Density DensityOfRadio(int index);
int RadioOf(SurfaceType type);
int RadioOf(Density density);

// The 21 entries of the ratio combo's list: "100", "105", ... "200".
const std::vector<std::string>& RatioComboEntries();

// What the ratio combo shows when it loads text: the first list entry that begins with text,
// ignoring case, or else text itself.
std::string ComboSelectionFor(const std::vector<std::string>& entries, std::string_view text);

}  // namespace tolven
