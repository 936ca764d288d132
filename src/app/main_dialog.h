// CMainDialog: the main window's state and every command handler, over an abstract window layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/export_settings.h"
#include "app/window_layer.h"
#include "convert/formats.h"
#include "host/output_host.h"
#include "host/user_message.h"
#include "options/conversion_options.h"
#include "shade/desktop.h"
#include "shade/shade_link.h"
#include "tiles/tile_set.h"

namespace tolven {

// ファイル
inline constexpr char kFileColumnHeading[] = "\x83\x74\x83\x40\x83\x43\x83\x8b";
// 図名
inline constexpr char kMapNameColumnHeading[] = "\x90\x7d\x96\xbc";
inline constexpr int kFileColumnWidth = 150;
inline constexpr int kMapNameColumnWidth = 400;

// The progress bar advances by this much per tile over a whole output (one per data line).
inline constexpr int kProgressPerTile = 200;

// The Shade button's tooltip where Shade cannot run (UTF-8).
const char* ShadeNeedsWindowsTip();

class CMainDialog : public OutputHost {
 public:
  CMainDialog(WindowLayer& window, Desktop& desktop);

  // Loads the controls, sets the icons, disables Shade, DXF and Abort, adds the list columns.
  // Returns true: the focus goes to the first control with a tab stop.
  bool OnInitDialog();
  // Routes a command (a button's id). IDCANCEL is dropped; returns true when handled.
  bool OnCommand(int command_id);

  // While an output runs (busy()), only OnAbort and OnAppAbout act. The other buttons are
  // disabled then, and a command that slipped past them must not start a second command, or
  // replace the tile set, inside the first.
  void OnOpenMapData();
  // Loads paths as if they had been chosen in the open dialog (the program's command line).
  void OpenMapData(const std::vector<std::string>& paths);
  void OnCreateDxf();
  void OnCreateShade();
  void OnAbort() { processing_flag_ = 0; }
  void OnAppAbout();
  void OnExportSettings();  // the second dialog, 出力設定
  void OnPreview();         // the preview window, プレビュー
  void OnOK();              // saving direction, then ends the dialog

  // OutputHost
  void SetBusyState(bool running) override;
  int ProcessingFlag() const override { return processing_flag_; }
  void SetProcessingFlag(int value) override { processing_flag_ = value; }
  void HandleOneMessage() override;
  std::uint32_t PumpInterval() const override;
  void PumpWhileWaiting() override;
  void DeltaProgressPos(int delta) override;
  void BeginProgress(long long total, std::function<std::uint64_t()> bytes_written) override;

  const ConversionOptions& options() const { return options_; }
  const TileSet& tile_set() const { return tiles_; }
  const std::string& dxf_path() const { return dxf_path_; }
  // What is loaded: nothing yet, 50 m tiles, or GSI's DEM downloads (FGD XML or ZIP).
  enum class Input { kNone, kTiles, kFgd };
  Input input() const { return input_; }
  const ExportSettings& export_settings() const { return settings_; }
  // True between SetBusyState(true) and SetBusyState(false).
  bool busy() const { return busy_; }
  // Where loaded tiles are read from (the tile files unless a test puts faults in between).
  void set_tile_stream_source(const TileStreamSource& source) { tile_streams_ = &source; }
  // Lets tests and the window layer choose the waits of the Shade link.
  void set_shade_wait_policy(ShadeWaitPolicy policy) { shade_wait_ = std::move(policy); }

 private:
  // Shows message; a message without text is shown as fallback_text, keeping its path and reason.
  void Show(UserMessage message, const char* fallback_text);
  // Says that the DXF file at dxf_path_ could not be written, with the reason of failure.
  void ShowDxfWriteFailure(UserMessage failure);
  // After an output, however it ended: the buttons idle and every tile file closed.
  void EndOutput();
  // The dialog's DXF of the loaded tiles, through the surface writers.
  void WriteTileDxf(const std::string& path);
  // The export room's request for format, path and what is loaded, the options and settings;
  // false after saying why it cannot be made (an invalid setting or a contradiction).
  bool MakeRequest(const convert::Format& format, const std::string& path,
                   const ExportSettings& settings, convert::ExportRequest& request);
  // A format of the table through the export room.
  void WriteThroughExport(const convert::Format& format, const std::string& path);
  // FGD DEM input chosen for loading: its meshes listed, or refused.
  void OpenFgdData(const std::vector<std::string>& paths);
  // Shows the first invalid option's message, naming the field, and focuses it; false then.
  bool CheckOptions();
  // Whether the Shade link can run on what is loaded here.
  bool ShadeAllowed() const;

  WindowLayer& window_;
  Desktop& desktop_;
  ConversionOptions options_;
  int processing_flag_ = 0;
  bool busy_ = false;
  std::string dxf_path_;
  Input input_ = Input::kNone;
  std::vector<std::string> input_paths_;  // what the last accepted load was given
  ExportSettings settings_;               // kept for the session
  bool room_export_ = false;              // an export of the table's formats runs
  long long progress_total_ = 0;          // the total of the running true-scale export
  int save_type_ = -1;                    // the save dialog's type chosen last (-1: none yet)
  TileSet tiles_;
  const TileStreamSource* tile_streams_ = &TileFiles();
  ShadeWaitPolicy shade_wait_;
};

}  // namespace tolven
