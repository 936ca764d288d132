#include "app/main_dialog.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/control_ids.h"
#include "app/input_check.h"
#include "app/preview_job.h"
#include "convert/export.h"
#include "convert/fgd_input.h"
#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "output/output_run.h"
#include "output/output_sink.h"
#include "text/cp932.h"
#include "tiles/tile_doubts.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

// The texts the window shows beyond the window's original ones (UTF-8 here, cp932 on the way out).
constexpr char8_t kMixedInputs[] =
    u8"50m メッシュのファイルと国土地理院の DEM (XML, ZIP) は一緒に開けません";
constexpr char8_t kFgdNotInBuild[] = u8"この版は国土地理院の DEM (XML, ZIP) を読めません";
constexpr char8_t kFgdNeedsTrueScale[] =
    u8"国土地理院の DEM は「DXF ﾌｧｲﾙ」(3DFACE, ベジェ曲面) には書けません。"
    u8"ファイルの種類で「DXF 実寸」、「STL」、「OBJ」または「glTF」を選んでください";
constexpr char8_t kPreviewNotInBuild[] = u8"この版はプレビューを作れません";
constexpr char8_t kShadeNeedsWindows[] = u8"Shade 作成は Windows の Shade が必要です";

// The window's texts are written here as UTF-8 (u8 literals, whatever the compiler's execution
// character set) and shown as the core's cp932.
std::string Cp932(std::u8string_view utf8) {
  return Utf8ToCp932({reinterpret_cast<const char*>(utf8.data()), utf8.size()});
}

// 12345678 as "12,345,678".
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
  return digits;
}

std::uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// The save dialog's caption of a format of the table.
std::string SaveTypeCaption(const convert::Format& format) {
  const std::string pattern = " (*." + std::string(format.extension) + ")";
  if (format.input == convert::InputShape::kTileLines) return Cp932(u8"DXF ﾌｧｲﾙ") + pattern;
  if (format.name == "dxf") return Cp932(u8"DXF 実寸") + pattern;
  if (format.name == "glb") return Cp932(u8"glTF 実寸") + pattern;
  std::string name(format.name);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (format.name == "stl" || format.name == "obj") return name + Cp932(u8" 実寸") + pattern;
  return std::string(format.title) + pattern;
}

// The formats the save dialog offers: the dialog's DXF, then every other row of the table
// where this build writes it.
std::vector<const convert::Format*> SaveFormats() {
  std::vector<const convert::Format*> formats;
  for (const convert::Format& format : convert::Formats()) {
    if (format.input == convert::InputShape::kTileLines || convert::TrueScaleFormatsAvailable()) {
      formats.push_back(&format);
    }
  }
  return formats;
}

}  // namespace

const char* ShadeNeedsWindowsTip() { return reinterpret_cast<const char*>(kShadeNeedsWindows); }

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
    case control_ids::kExportSettings:
      OnExportSettings();
      return true;
    case control_ids::kPreview:
      OnPreview();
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
  OpenMapData(*paths);
}

void CMainDialog::OpenMapData(const std::vector<std::string>& paths) {
  if (busy_) return;
  // GSI's downloads are told from tiles by their content, as the command line tells them.
  // Only regular files are looked into: opening a FIFO to read would wait for a writer, and the
  // selection's own checks refuse what is no file.
  const auto regular = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
  };
  int fgd_inputs = 0;
  for (const std::string& path : paths) fgd_inputs += regular(path) && convert::IsFgdInput(path);
  if (fgd_inputs > 0) {
    if (fgd_inputs != static_cast<int>(paths.size())) {
      Show({Cp932(kMixedInputs), {}, {}}, nullptr);
      return;
    }
    OpenFgdData(paths);
    return;
  }
  // A file that is no tile at all would convert as a flat surface: it is refused, by name. A
  // damaged tile is read as it reads, with the warning below.
  for (const std::string& path : paths) {
    if (!regular(path)) continue;
    if (const NotATile kind = InspectMapFile(path); kind != NotATile::kNo) {
      Show(FileMessage(NotATileMessage(kind), path), nullptr);
      return;
    }
  }

  TileSelection selection = SelectTiles(paths);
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

  window_.ResetFeedback();
  tiles_ = std::move(selection.tiles);
  input_ = Input::kTiles;
  input_paths_ = paths;
  window_.EnableControl(control_ids::kCreateShade, ShadeAllowed());
  window_.EnableControl(control_ids::kCreateDxf, true);
  window_.EnablePreview(true);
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

void CMainDialog::OpenFgdData(const std::vector<std::string>& paths) {
  if (!convert::FgdInputAvailable()) {
    Show(FileMessage(Cp932(kFgdNotInBuild), paths.front()), nullptr);
    return;
  }
  convert::FgdMeshListing listing;
  UserMessage failure;
  if (!convert::ListFgdMeshes(paths, {}, &listing, &failure)) {
    Show(std::move(failure), tile_messages::kCannotReadTile);
    return;
  }
  window_.ResetFeedback();
  tiles_ = TileSet{};
  input_ = Input::kFgd;
  input_paths_ = paths;
  window_.EnableControl(control_ids::kCreateShade, ShadeAllowed());
  window_.EnableControl(control_ids::kCreateDxf, true);
  window_.EnablePreview(true);
  window_.SetProgressRange(0, listing.grid_rows);
  window_.SetProgressPos(0);
  window_.DeleteAllListRows();
  int row = 0;
  for (const convert::FgdMeshListing::Mesh& mesh : listing.meshes) {
    window_.InsertListRow(row, mesh.mesh_code);
    window_.SetListText(row, 1,
                        mesh.type + "  " + mesh.date + "  " + mesh.datum + "  " +
                            std::to_string(mesh.columns) + " x " + std::to_string(mesh.rows));
    ++row;
  }
  // The layer name the command line takes by default, so that both write the same bytes.
  options_.name = listing.layer;
  window_.LoadOptionControls(options_);
  window_.SetOutcomeLine(Cp932(u8"国土地理院 DEM: ") + std::to_string(listing.meshes.size()) +
                         Cp932(u8" メッシュ, ") + std::to_string(listing.grid_columns) + " x " +
                         std::to_string(listing.grid_rows) + Cp932(u8" 点 (") +
                         std::to_string(listing.resolution_m) + Cp932(u8" m 間隔)"));
}

bool CMainDialog::CheckOptions() {
  const OptionField field = FirstInvalidOption(options_);
  if (field == OptionField::kNone) return true;
  struct Named {
    OptionField field;
    const char8_t* label;
    int control;
  };
  static constexpr Named kFields[] = {
      {OptionField::kSeaValue, u8"海域", control_ids::kSeaValue},
      {OptionField::kRatio, u8"縦横比", control_ids::kRatio},
      {OptionField::kBaseX, u8"基点 X", control_ids::kBaseX},
      {OptionField::kBaseZ, u8"基点 Z", control_ids::kBaseZ},
  };
  Show({}, kInvalidOptionsMessage);
  // The box keeps its one text; the line under the list names the field, which takes the focus.
  for (const Named& named : kFields) {
    if (named.field != field) continue;
    window_.SetOutcomeLine(std::string(kInvalidOptionsMessage) + ": " + Cp932(named.label));
    window_.FocusControl(named.control);
  }
  return false;
}

bool CMainDialog::ShadeAllowed() const {
  return input_ == Input::kTiles && window_.ShadeAvailable();
}

void CMainDialog::OnCreateDxf() {
  if (busy_) return;
  if (input_ != Input::kFgd && tiles_.count == 0) {
    // the button is disabled until a load; this guards a direct call
    Show({}, tile_messages::kNoTiles);
    return;
  }
  window_.SaveOptionControls(options_);
  if (!CheckOptions()) return;

  const std::vector<const convert::Format*> formats = SaveFormats();
  std::vector<WindowLayer::SaveType> types;
  int preselected = 0;
  for (const convert::Format* format : formats) {
    if (input_ == Input::kFgd && preselected == 0 &&
        format->input != convert::InputShape::kTileLines)
      preselected = static_cast<int>(types.size());
    types.push_back({SaveTypeCaption(*format), std::string(format->extension)});
  }
  if (save_type_ >= 0 && save_type_ < static_cast<int>(types.size()) &&
      !(input_ == Input::kFgd && save_type_ == 0)) {
    preselected = save_type_;
  }
  std::optional<WindowLayer::SavedPath> saved = window_.ChooseOutputPath(types, preselected);
  if (!saved) return;
  const int type =
      saved->type >= 0 && saved->type < static_cast<int>(formats.size()) ? saved->type : 0;
  save_type_ = type;
  const convert::Format& format = *formats[static_cast<std::size_t>(type)];
  if (format.input != convert::InputShape::kTileLines) {
    WriteThroughExport(format, saved->path);
    return;
  }
  // The dialog's DXF is made of 50 m tiles' lines; GSI's grids go to the true-scale formats.
  if (input_ == Input::kFgd) {
    Show({Cp932(kFgdNeedsTrueScale), {}, {}}, nullptr);
    return;
  }
  WriteTileDxf(saved->path);
}

void CMainDialog::WriteTileDxf(const std::string& path) {
  dxf_path_ = path;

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
      if (!commit_failure.empty()) {
        ShowDxfWriteFailure(std::move(commit_failure));
        break;
      }
      if (result.status == ExportStatus::kComplete) {
        window_.SetOutcomeLine(
            Cp932(u8"書き出しました (") + Grouped(FileSize(dxf_path_)) + Cp932(u8" バイト): "),
            dxf_path_);
      } else if (options_.surface_type == SurfaceType::kBezierMesh) {
        window_.SetOutcomeLine(
            Cp932(u8"処理中止: ファイルは正しく閉じていますが途中までです (頂点 ") +
                Grouped(static_cast<std::uint64_t>(result.written)) + " / " +
                Grouped(static_cast<std::uint64_t>(result.expected)) + "): ",
            dxf_path_);
      } else {
        window_.SetOutcomeLine(Cp932(u8"処理中止: ファイルは正しく閉じていますが途中までです: "),
                               dxf_path_);
      }
      break;
    case ExportStatus::kWriteFailed:
      ShowDxfWriteFailure(std::move(result.message));
      break;
    case ExportStatus::kTileFailed:
      window_.ResetFeedback();
      Show(std::move(result.message), tile_messages::kCannotReadTile);
      break;
  }
}

bool CMainDialog::MakeRequest(const convert::Format& format, const std::string& path,
                              const ExportSettings& settings, convert::ExportRequest& request) {
  if (const SettingsField field = FirstInvalidSetting(settings); field != SettingsField::kNone) {
    Show({SettingsFieldMessage(field), {}, {}}, nullptr);
    return false;
  }
  request.inputs = input_paths_;
  request.format = &format;
  request.output = path;
  request.density = options_.density;
  request.sea_value = options_.sea_value;
  request.name = options_.name;
  request.texts_in_cp932 = true;
  ApplyExportSettings(settings, format, input_ == Input::kFgd, request);
  if (const std::string refusal = convert::RequestRefusal(request); !refusal.empty()) {
    Show({Utf8ToCp932(refusal), {}, {}}, nullptr);
    return false;
  }
  return true;
}

void CMainDialog::WriteThroughExport(const convert::Format& format, const std::string& path) {
  convert::ExportRequest request;
  if (!MakeRequest(format, path, settings_, request)) return;
  dxf_path_ = path;
  window_.SetProgressPos(0);
  progress_total_ = 0;
  room_export_ = true;
  const convert::ExportOutcome outcome = convert::RunExport(request, *this);
  EndOutput();
  room_export_ = false;
  if (outcome.end == convert::ExportEnd::kDone) {
    // The bar full: the whole grid was written.
    if (progress_total_ > 0) window_.SetProgressPos(static_cast<int>(progress_total_));
    std::string crs;
    if (outcome.facts.epsg_code != 0) {
      crs = ", EPSG:" + std::to_string(outcome.facts.epsg_code) + " " + outcome.facts.crs_name;
    }
    window_.SetOutcomeLine(Cp932(u8"書き出しました (") + Grouped(outcome.facts.bytes) +
                               Cp932(u8" バイト") + crs + "): ",
                           path);
    if (!outcome.notes.empty()) {
      std::string notes;
      for (const std::string& note : outcome.notes) notes += (notes.empty() ? "" : "\n") + note;
      window_.ShowMessage({Utf8ToCp932(notes), {}, {}});
    }
    return;
  }
  if (processing_flag_ == 0) {
    window_.SetOutcomeLine(Cp932(u8"処理中止: 書きかけのファイルは残していません"));
    return;
  }
  window_.ResetFeedback();
  std::string text = outcome.message;
  for (const std::string& note : outcome.notes) text += (text.empty() ? "" : "\n") + note;
  Show({Utf8ToCp932(text), {}, {}}, nullptr);
}

void CMainDialog::OnCreateShade() {
  if (busy_) return;
  if (tiles_.count == 0) {  // the button is disabled until a load; this guards a direct call
    Show({}, tile_messages::kNoTiles);
    return;
  }
  window_.SaveOptionControls(options_);
  window_.SetProgressPos(0);
  if (!CheckOptions()) return;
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

void CMainDialog::OnExportSettings() {
  if (busy_) return;
  ExportSettings edited = settings_;
  if (window_.RunExportSettings(edited)) settings_ = edited;
}

void CMainDialog::OnPreview() {
  if (busy_) return;
  if (input_ == Input::kNone) {  // the button is disabled until a load; this guards a direct call
    Show({}, tile_messages::kNoTiles);
    return;
  }
  if (!convert::TrueScaleFormatsAvailable()) {
    Show({Cp932(kPreviewNotInBuild), {}, {}}, nullptr);
    return;
  }
  window_.SaveOptionControls(options_);
  if (!CheckOptions()) return;
  // The grid as the true-scale formats read it, with the options of an export: the picture the
  // command line's --preview draws of the same input.
  const convert::Format* grid_format = nullptr;
  for (const convert::Format& format : convert::Formats()) {
    if (grid_format == nullptr && format.input == convert::InputShape::kGridRows)
      grid_format = &format;
  }
  // What only shapes a mesh (the DXF's mesh kind, a solid, a simplified surface's bound) changes
  // no grid picture, and cannot make it refused.
  ExportSettings settings = settings_;
  settings.dxf_mesh = mesh::DxfMesh::kFaces;
  settings.solid = false;
  settings.max_error.clear();
  settings.max_triangles.clear();
  convert::ExportRequest request;
  if (grid_format == nullptr || !MakeRequest(*grid_format, {}, settings, request)) return;
  PreviewJob job(std::move(request));
  window_.ShowPreview(job);
}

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
  // The exports of the table's formats hold the option controls too; the dialog's DXF and the Shade
  // transfer leave them enabled (typing then changes the controls only).
  if (room_export_) window_.EnableOptionControls(!running);
  window_.EnablePreview(!running && input_ != Input::kNone);
  // The Shade link needs tiles and a Shade beside this program.
  if (!running && input_ != Input::kNone && !ShadeAllowed())
    window_.EnableControl(control_ids::kCreateShade, false);
}

void CMainDialog::HandleOneMessage() { window_.PumpOneMessage(); }

std::uint32_t CMainDialog::PumpInterval() const { return window_.PumpInterval(); }

void CMainDialog::PumpWhileWaiting() { window_.PumpWhileWaiting(); }

void CMainDialog::DeltaProgressPos(int delta) { window_.DeltaProgressPos(delta); }

void CMainDialog::BeginProgress(long long total, std::function<std::uint64_t()> bytes_written) {
  static_cast<void>(bytes_written);
  // The true-scale exports count their own passes; the bar takes their total.
  progress_total_ = std::min<long long>(total, 0x7fffffff);
  window_.SetProgressRange(0, static_cast<int>(progress_total_));
  window_.SetProgressPos(0);
}

void CMainDialog::Show(UserMessage message, const char* fallback_text) {
  if (message.text.empty() && fallback_text != nullptr) message.text = fallback_text;
  window_.ShowMessage(message);
}

void CMainDialog::ShowDxfWriteFailure(UserMessage failure) {
  // The sink's text says whether the file is incomplete or was not replaced; it names the file.
  if (failure.text.empty()) failure.text = dxf_messages::kCannotWriteDxf;
  failure.path = dxf_path_;
  window_.ResetFeedback();
  window_.ShowMessage(failure);
}

void CMainDialog::EndOutput() {
  if (busy_) SetBusyState(false);
  tiles_.CloseTileStreams();
}

}  // namespace tolven
