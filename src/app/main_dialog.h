// CMainDialog: the main window's state and every command handler, over an abstract window layer.
#pragma once

#include <string>

#include "app/window_layer.h"
#include "host/output_host.h"
#include "options/conversion_options.h"
#include "shade/desktop.h"
#include "shade/shade_link.h"
#include "tiles/tile_set.h"

namespace tolven {

class CMainDialog : public OutputHost {
 public:
  CMainDialog(WindowLayer& window, Desktop& desktop);

  // Loads the controls, sets the icons, disables Shade, DXF and Abort, adds the list columns.
  // Returns true: the focus goes to the first control with a tab stop.
  bool OnInitDialog();
  // Routes a command (a button's id). IDCANCEL is dropped; returns true when handled.
  bool OnCommand(int command_id);

  void OnOpenMapData();
  void OnCreateDxf();
  void OnCreateShade();
  void OnAbort() { processing_flag_ = 0; }
  void OnAppAbout();
  void OnOK();  // saving direction, then ends the dialog

  // OutputHost
  void SetBusyState(bool running) override;
  int ProcessingFlag() const override { return processing_flag_; }
  void SetProcessingFlag(int value) override { processing_flag_ = value; }
  void PumpOneMessage() override;
  void DeltaProgressPos(int delta) override;

  const ConversionOptions& options() const { return options_; }
  const TileSet& tile_set() const { return tiles_; }
  const std::string& dxf_path() const { return dxf_path_; }
  // Lets tests and the window layer choose the waits of the Shade link.
  void set_shade_wait_policy(ShadeWaitPolicy policy) { shade_wait_ = std::move(policy); }

 private:
  WindowLayer& window_;
  Desktop& desktop_;
  ConversionOptions options_;
  int processing_flag_ = 0;
  std::string dxf_path_;
  TileSet tiles_;
  ShadeWaitPolicy shade_wait_;
};

}  // namespace tolven
