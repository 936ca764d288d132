// MainWindow: the real main dialog (template 102) on wxWidgets, and the window layer that the
// main dialog's logic drives.
//
// It builds every control at its place in dialog units, converts text between the core's cp932
// and the toolkit at its edge, and hands every command (a button's id, or 2 for Esc and close
// requests) to one handler: CMainDialog::OnCommand in the program.
#pragma once

#include <wx/dialog.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_layer.h"
#include "gui/dialog_units.h"
#include "gui/wx_toolkit.h"

class wxButton;
class wxComboBox;
class wxGauge;
class wxListCtrl;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace tolven::gui {

class MainWindow : public wxDialog, public WindowLayer {
 public:
  // font: the dialog font (tests try every installed Japanese face).
  explicit MainWindow(wxWindow* parent = nullptr, const wxFont& font = DialogFont());
  ~MainWindow() override;

  using CommandHandler = std::function<void(int command_id)>;
  void SetCommandHandler(CommandHandler handler) { command_handler_ = std::move(handler); }

  // Replace the file dialogs: the GTK dialogs cannot be made to return a path without a user,
  // so tests inject their choices here.
  using TileFileChooser = std::function<std::optional<std::vector<std::string>>()>;
  using DxfPathChooser = std::function<std::optional<std::string>()>;
  void SetTileFileChooser(TileFileChooser chooser) { tile_file_chooser_ = std::move(chooser); }
  void SetDxfPathChooser(DxfPathChooser chooser) { dxf_path_chooser_ = std::move(chooser); }
  // The save dialog with its file types, and the second dialog, replaced likewise.
  using OutputChooser =
      std::function<std::optional<SavedPath>(const std::vector<SaveType>&, int preselected)>;
  void SetOutputChooser(OutputChooser chooser) { output_chooser_ = std::move(chooser); }
  using SettingsEditor = std::function<bool(ExportSettings&)>;
  void SetSettingsEditor(SettingsEditor editor) { settings_editor_ = std::move(editor); }
  // Called when the preview window shows its picture (tests look at it, then close it).
  using PreviewObserver = std::function<void(class PreviewWindow&)>;
  void SetPreviewObserver(PreviewObserver observer) { preview_observer_ = std::move(observer); }
  // Whether Shade can run beside the program: only on Windows, unless a test says otherwise.
  void SetShadeAvailable(bool available);
  // The line under the list, as shown.
  wxString outcome_line() const;
  // Called on every pump call before the pump looks (tests use it to act during a run); see
  // EventPump::SetObserver.
  void SetPumpObserver(std::function<void()> observer) { pump_.SetObserver(std::move(observer)); }

  // The control of the template with that id (the about button included), or nullptr.
  wxWindow* Control(int control_id) const;
  const DialogUnits& units() const { return units_; }
  int progress_minimum() const { return progress_min_; }
  int progress_maximum() const { return progress_max_; }
  int progress_position() const { return progress_pos_; }
  // The folder the open and save dialogs start in: that of the tiles opened last (empty before).
  const wxString& tile_folder() const { return tile_folder_; }
  // True while a command handler runs (an output, a message box, the about box).
  bool in_command() const { return !commands_.empty(); }
  EventPump& pump() { return pump_; }
  // Brings the bar up to the true position if it lags: at once with force, else once the redraw
  // interval has passed.
  void FlushProgress(bool force);

  // WindowLayer
  void EnableControl(int control_id, bool enabled) override;
  void SetIcons() override;
  void InsertListColumn(int column, const std::string& heading, int width_pixels) override;
  void DeleteAllListRows() override;
  void InsertListRow(int row, const std::string& column0_text) override;
  void SetListText(int row, int column, const std::string& text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPos(int position) override;
  void DeltaProgressPos(int delta) override;
  void ShowMessage(const UserMessage& message) override;
  std::optional<std::vector<std::string>> ChooseTileFiles() override;
  std::optional<std::string> ChooseDxfPath() override;
  void RunAboutBox() override;
  void PumpOneMessage() override;
  std::uint32_t PumpInterval() const override;
  void PumpWhileWaiting() override;
  void SaveOptionControls(ConversionOptions& options) override;
  void LoadOptionControls(const ConversionOptions& options) override;
  void EndDialog(int result) override;
  std::optional<SavedPath> ChooseOutputPath(const std::vector<SaveType>& types,
                                            int preselected) override;
  bool RunExportSettings(ExportSettings& settings) override;
  void SetOutcomeLine(const std::string& text, const std::string& path) override;
  void ResetFeedback() override;
  void EnableOptionControls(bool enabled) override;
  void FocusControl(int control_id) override;
  bool ShadeAvailable() const override { return shade_available_; }
  void ShowPreview(PreviewJob& job) override;
  void EnablePreview(bool enabled) override;
  // Runs action as a command (the program's command line: files opened as the dialog appears).
  void RunAsCommand(const std::function<void()>& action);

  using wxDialog::SetIcons;

 private:
  void BuildControls();
  void RunCommand(int command_id);
  // After a command: the focus goes back to before (if it can take it) or to the default button.
  void RestoreFocus(wxWindow* before);
  void OnButton(wxCommandEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);
  // Shows the progress position on the bar. Repainting is what costs during an export, so the
  // bar is redrawn at most every kProgressRedrawInterval unless force is set; the position
  // itself is always exact, and a late redraw happens at the pump's next look.
  void ShowProgress(bool force);
  // The tab stops in template order, and moving the focus along them as the dialog manager does.
  std::vector<wxWindow*> TabStops() const;
  void MoveFocus(bool forward);

  DialogUnits units_;
  CommandHandler command_handler_;
  TileFileChooser tile_file_chooser_;
  DxfPathChooser dxf_path_chooser_;
  OutputChooser output_chooser_;
  SettingsEditor settings_editor_;
  PreviewObserver preview_observer_;
#if defined(_WIN32)
  bool shade_available_ = true;
#else
  bool shade_available_ = false;
#endif
  wxStaticText* outcome_ = nullptr;
  // The toolkit as the pump sees it: before it looks for events, a late progress redraw is made.
  class WindowToolkit : public WxToolkit {
   public:
    explicit WindowToolkit(MainWindow& window) : window_(window) {}
    bool Pending() override {
      window_.FlushProgress(false);
      return WxToolkit::Pending();
    }

   private:
    MainWindow& window_;
  };
  WindowToolkit toolkit_;
  EventPump pump_;
  std::vector<int> commands_;       // the commands whose handlers are running, innermost last
  wxWindow* last_focus_ = nullptr;  // the child that last had the focus
  wxString tile_folder_;

  wxTextCtrl* sea_value_ = nullptr;
  wxComboBox* ratio_ = nullptr;
  wxTextCtrl* base_x_ = nullptr;
  wxTextCtrl* base_z_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  // The radio groups, in template order: a button's index in its group is its choice's radio index.
  std::vector<wxRadioButton*> density_;
  std::vector<wxRadioButton*> surface_;
  wxListCtrl* tile_list_ = nullptr;
  wxGauge* progress_ = nullptr;

  // The progress bar keeps its own range and position, as the native control does.
  int progress_min_ = 0;
  int progress_max_ = 100;
  int progress_pos_ = 0;
  std::chrono::steady_clock::time_point progress_shown_at_{};
  bool progress_late_ = false;  // the bar shows an older position than progress_pos_
};

// Shows message (its text, path and reason, one per line) in a modal box with OK, an
// exclamation icon and the caption "TOLVEN".
void ShowUserMessage(wxWindow* parent, const UserMessage& message);

// Asks in a modal box with Yes and No (No the default) whether the existing file at path may be
// replaced; true for Yes.
bool ConfirmOverwrite(wxWindow* parent, const wxString& path, const wxString& caption);

// The default extension rule of the save dialog: a file name without an extension gets ".dxf".
std::string WithDefaultDxfExtension(const std::string& path);

}  // namespace tolven::gui
