// MainWindow: the real main dialog of TOLVEN.EXE (template 102 of the resources) on the Win32
// dialog manager and common controls, and the window layer that the main dialog's logic drives.
//
// Every text goes through the ANSI functions, so it is in the system's code page: cp932, the
// core's encoding, with no conversion at this edge. Every command (a button's id, or IDCANCEL for
// Esc and close requests) goes to one handler: CMainDialog::OnCommand in the program.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window_layer.h"
#include "win32gui/message_pump.h"
#include "win32gui/preview_window.h"

namespace tolven::win32gui {

class MainWindow : public WindowLayer {
 public:
  // instance: the module that holds the resources (templates 102 and 100, icon 128).
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  using CommandHandler = std::function<void(int command_id)>;
  void SetCommandHandler(CommandHandler handler) { command_handler_ = std::move(handler); }
  // Runs inside WM_INITDIALOG, once the window layer works: CMainDialog::OnInitDialog.
  void SetInitHandler(std::function<bool()> handler) { init_handler_ = std::move(handler); }

  // Tests replace the common dialogs and the message box with their own choices.
  using TileFileChooser = std::function<std::optional<std::vector<std::string>>()>;
  using DxfPathChooser = std::function<std::optional<std::string>()>;
  using MessageObserver = std::function<void(const UserMessage&)>;
  void SetTileFileChooser(TileFileChooser chooser) { tile_file_chooser_ = std::move(chooser); }
  void SetDxfPathChooser(DxfPathChooser chooser) { dxf_path_chooser_ = std::move(chooser); }
  void SetMessageObserver(MessageObserver observer) { message_observer_ = std::move(observer); }
  using OutputChooser =
      std::function<std::optional<SavedPath>(const std::vector<SaveType>&, int preselected)>;
  void SetOutputChooser(OutputChooser chooser) { output_chooser_ = std::move(chooser); }
  using SettingsEditor = std::function<bool(ExportSettings&)>;
  void SetSettingsEditor(SettingsEditor editor) { settings_editor_ = std::move(editor); }
  // Called when the preview window shows its picture (tests look at it, then close it).
  void SetPreviewObserver(PreviewObserver observer) { preview_observer_ = std::move(observer); }
  // Runs once the dialog is on the screen, as a command (the program's command line: its files
  // opened as if chosen).
  void SetStartHandler(std::function<void()> handler) { start_handler_ = std::move(handler); }
  // The text of a control (the outcome line), as shown.
  std::string ShownText(int control_id) const;
  // Called on every pump call before the pump looks (tests use it to act during a run).
  void SetPumpObserver(std::function<void()> observer) { pump_.SetObserver(std::move(observer)); }

  // Creates the dialog from template 102 (visible, the focus on the open button). False when the
  // template could not be loaded.
  bool Create();
  // The dialog's own message loop, with the dialog keys (IsDialogMessage), until EndDialog;
  // returns the result given to EndDialog. Creates the dialog first if needed.
  int RunModal();
  // True once EndDialog was called.
  bool ended() const { return ended_; }
  HWND hwnd() const { return hwnd_; }
  HWND Control(int control_id) const { return ::GetDlgItem(hwnd_, control_id); }
  // True while a command handler runs (an output, a message box, the about box).
  bool in_command() const { return commands_ > 0; }
  EventPump& pump() { return pump_; }
  const EventPump& pump() const { return pump_; }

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
  void ShowPreview(PreviewJob& job) override;
  void EnablePreview(bool enabled) override;

 private:
  // The controls beyond the template, made where its layout leaves room.
  void CreateAdditions();
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void RunCommand(int command_id);
  void Paint();
  void CentreOnScreen();
  std::string ControlText(int control_id, bool* lossless) const;

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  CommandHandler command_handler_;
  std::function<bool()> init_handler_;
  TileFileChooser tile_file_chooser_;
  DxfPathChooser dxf_path_chooser_;
  MessageObserver message_observer_;
  OutputChooser output_chooser_;
  SettingsEditor settings_editor_;
  PreviewObserver preview_observer_;
  std::function<void()> start_handler_;
  int progress_min_ = 0;
  Win32Toolkit toolkit_;
  EventPump pump_{toolkit_};
  int commands_ = 0;  // command handlers running, nested ones included
  bool ended_ = false;
  int result_ = 0;
};

// Shows message (its text, path and reason, one per line) in a modal box with OK, an exclamation
// icon and the caption "TOLVEN".
void ShowUserMessage(HWND owner, const UserMessage& message);

// The files of an open dialog's result buffer (OFN_EXPLORER | OFN_ALLOWMULTISELECT): a single
// full path, or a folder followed by the names chosen in it, each zero-terminated, then a zero.
std::vector<std::string> SelectedPaths(const char* buffer, std::size_t size);

}  // namespace tolven::win32gui
