#include "app/main_dialog.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/control_ids.h"
#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "output/output_run.h"
#include "output/output_sink.h"
#include "tiles/tile_doubts.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven {

CMainDialog::CMainDialog(WindowLayer& window, Desktop& desktop)
    : window_(window), desktop_(desktop) {}

bool CMainDialog::OnInitDialog() {
  window_.LoadOptionControls(options_);
  window_.SetIcons();
  window_.EnableControl(control_ids::kCreateShade, false);
  window_.EnableControl(control_ids::kCreateDxf, false);
  window_.EnableControl(control_ids::kAbort, false);
  window_.InsertListColumn(0, kFileColumnHeading, kFileColumnWidth);
  window_.InsertListColumn(1, kMapNameColumnHeading, kMapNameColumnWidth);
  return true;
}

bool CMainDialog::OnCommand(int command_id) {
  if (command_id == control_ids::kCancel) return true;  // Esc and close requests do nothing
  switch (command_id) {
    case control_ids::kOpenMapData:
      OnOpenMapData();
      return true;
    case control_ids::kCreateShade:
      OnCreateShade();
      return true;
    case control_ids::kCreateDxf:
      OnCreateDxf();
      return true;
    case control_ids::kAbort:
      OnAbort();
      return true;
    case control_ids::kAppAbout:
      OnAppAbout();
      return true;
    case control_ids::kOk:
      OnOK();
      return true;
    default:
      return false;
  }
}

void CMainDialog::OnOpenMapData() {
  if (busy_) return;
  // The earlier set stays in force until a new selection has been accepted and every one of its
  // tiles has given its header: a cancel or a refusal changes nothing.
  const std::optional<std::vector<std::string>> paths = window_.ChooseTileFiles();
  if (!paths) return;

  TileSelection selection = SelectTiles(*paths);
  if (!selection.accepted) {
    Show(std::move(selection.refusal), tile_messages::kNoTiles);
    return;
  }
  selection.tiles.set_stream_source(*tile_streams_);
  const TileHeaders headers = ReadTileHeaders(selection.tiles);
  if (!headers.ok) {
    Show(headers.error, tile_messages::kCannotReadTile);
    return;
  }

  tiles_ = std::move(selection.tiles);
  window_.EnableControl(control_ids::kCreateShade, true);
  window_.EnableControl(control_ids::kCreateDxf, true);
  window_.SetProgressRange(0, kProgressPerTile * tiles_.count);
  window_.SetProgressPos(0);
  window_.DeleteAllListRows();
  for (int i = 0; i < tiles_.count; ++i) {
    const std::string& map_name = headers.map_names[static_cast<std::size_t>(i)];
    window_.InsertListRow(i, std::string(tiles_.names[static_cast<std::size_t>(i)].view()));
    window_.SetListText(i, 1, map_name);
    if (i == 0) options_.name = NameOptionFromMapName(map_name);
  }
  window_.LoadOptionControls(options_);
  // Files that look like no tile are loaded all the same (they convert as they read); the user
  // is told once, after the list shows them.
  if (!headers.warnings.empty()) Show(LoadWarning(headers.warnings), nullptr);
}

void CMainDialog::OnCreateDxf() {
  if (busy_) return;
  if (tiles_.count == 0) {  // the button is disabled until a load; this guards a direct call
    Show({}, tile_messages::kNoTiles);
    return;
  }
  window_.SaveOptionControls(options_);
  if (!ValidateOptions(options_)) {
    Show({}, kInvalidOptionsMessage);
    return;
  }
  const std::optional<std::string> path = window_.ChooseDxfPath();
  if (!path) return;
  dxf_path_ = *path;

  // A tile that vanished since the load is reported before the output file is created, so an
  // existing file of that name is not emptied for an export that cannot run.
  if (TileHeaders headers = ReadTileHeaders(tiles_); !headers.ok) {
    Show(std::move(headers.error), tile_messages::kCannotOpenTile);
    return;
  }

  // Writing over one of the tiles would destroy the data being read.
  if (const int tile = TileNamedBy(tiles_, dxf_path_); tile >= 0) {
    Show(FileMessage(tile_messages::kOutputIsTile, tiles_.PathOf(tile)), nullptr);
    return;
  }

  UserMessage create_error;
  std::unique_ptr<FileSink> sink =
      FileSink::Create(dxf_path_, dxf_messages::kDxfFile, &create_error);
  if (sink == nullptr) {
    if (create_error.path.empty()) create_error.path = dxf_path_;
    Show(std::move(create_error), dxf_messages::kCannotCreateDxf);
    return;
  }

  window_.SetProgressPos(0);
  ExportResult result = WriteSurface(*sink, tiles_, options_, *this);
  // A complete or aborted file (well formed either way) takes the place of an older one; after
  // a failure the new file is removed and an older one stays as it was.
  UserMessage commit_failure;
  if (result.status == ExportStatus::kComplete || result.status == ExportStatus::kAborted) {
    if (!sink->Commit()) commit_failure = sink->Failure();
  } else {
    sink->Discard();
  }
  sink.reset();
  EndOutput();

  switch (result.status) {
    case ExportStatus::kComplete:
    case ExportStatus::kAborted:
      if (!commit_failure.empty()) ShowDxfWriteFailure(std::move(commit_failure));
      break;
    case ExportStatus::kWriteFailed:
      ShowDxfWriteFailure(std::move(result.message));
      break;
    case ExportStatus::kTileFailed:
      Show(std::move(result.message), tile_messages::kCannotReadTile);
      break;
  }
}

void CMainDialog::OnCreateShade() {
  if (busy_) return;
  if (tiles_.count == 0) {  // the button is disabled until a load; this guards a direct call
    Show({}, tile_messages::kNoTiles);
    return;
  }
  window_.SaveOptionControls(options_);
  window_.SetProgressPos(0);
  if (!ValidateOptions(options_)) {
    Show({}, kInvalidOptionsMessage);
    return;
  }
  const WindowHandle shade = FindShadeWindow(desktop_);
  if (shade == kNoWindow) {
    Show({}, kShadeNotRunningMessage);
    return;
  }
  ShadeResult result = TransferToShade(desktop_, shade, tiles_, options_, *this, shade_wait_);
  EndOutput();
  switch (result.status) {
    case ShadeStatus::kComplete:
    case ShadeStatus::kAborted:
      break;
    case ShadeStatus::kDialogTimedOut:
      Show(std::move(result.message), kShadeNotRunningMessage);
      break;
    case ShadeStatus::kTileFailed:
      Show(std::move(result.message), tile_messages::kCannotReadTile);
      break;
  }
}

void CMainDialog::OnAppAbout() { window_.RunAboutBox(); }

void CMainDialog::OnOK() {
  if (busy_) return;
  window_.SaveOptionControls(options_);
  window_.EndDialog(control_ids::kOk);
}

void CMainDialog::SetBusyState(bool running) {
  busy_ = running;
  window_.EnableControl(control_ids::kOpenMapData, !running);
  window_.EnableControl(control_ids::kOk, !running);
  window_.EnableControl(control_ids::kCreateShade, !running);
  window_.EnableControl(control_ids::kCreateDxf, !running);
  window_.EnableControl(control_ids::kAbort, running);
}

void CMainDialog::HandleOneMessage() { window_.PumpOneMessage(); }

std::uint32_t CMainDialog::PumpInterval() const { return window_.PumpInterval(); }

void CMainDialog::PumpWhileWaiting() { window_.PumpWhileWaiting(); }

void CMainDialog::DeltaProgressPos(int delta) { window_.DeltaProgressPos(delta); }

void CMainDialog::Show(UserMessage message, const char* fallback_text) {
  if (message.text.empty() && fallback_text != nullptr) message.text = fallback_text;
  window_.ShowMessage(message);
}

void CMainDialog::ShowDxfWriteFailure(UserMessage failure) {
  // The sink's text says whether the file is incomplete or was not replaced; it names the file.
  if (failure.text.empty()) failure.text = dxf_messages::kCannotWriteDxf;
  failure.path = dxf_path_;
  window_.ShowMessage(failure);
}

void CMainDialog::EndOutput() {
  if (busy_) SetBusyState(false);
  tiles_.CloseTileStreams();
}

}  // namespace tolven
