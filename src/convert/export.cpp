#include "convert/export.h"

#include "convert/export_steps.h"
#include "convert/tile_folders.h"
#include "dxf/dxf_lines.h"
#include "dxf/dxf_messages.h"
#include "dxf/surface_writers.h"
#include "host/batch_host.h"
#include "output/output_run.h"
#include "output/output_sink.h"
#include "platform/interrupts.h"
#include "text/cp932.h"
#include "text/message_catalog.h"
#include "text/message_text.h"
#include "text/terminal_text.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven::convert {
namespace {

// What an interrupted export left: every file ends properly, but a polygon mesh declares its
// full size, so readers that build it may refuse a cut one.
std::string IncompleteNote(const ConversionOptions& options, const ExportResult& result) {
  if (options.surface_type != SurfaceType::kBezierMesh) {
    return Tr("the DXF file is well formed but incomplete");
  }
  return Tr(
      "the DXF file ends properly, but its mesh is incomplete: %s of %s vertices (CAD "
      "programs may refuse it)",
      {std::to_string(result.written), std::to_string(result.expected)});
}

// The option names of the FormatOption bits, as the command line spells them.
struct OptionName {
  FormatOption bit;
  const char* name;
};
constexpr OptionName kOptionNames[] = {
    {kMeshOption, "--mesh"},
    {kSolidOption, "--solid"},
    {kMaxErrorOption, "--max-error"},
    {kMaxTrianglesOption, "--max-triangles"},
    {kMaxPointsOption, "--max-points"},
    {kCompressOption, "--compress"},
    {kTileSizeOption, "--tile-size"},
    {kHeightRangeOption, "--height-range"},
};

// The dialog's DXF of 50 m tiles: the selection, the headers, the options as the dialog checks
// them, the file, the writer the surface type names.
ExportEnd WriteDialogDxf(const ExportRequest& request, OutputHost& host, ExportOutcome& outcome) {
  TileSelection selection = SelectTiles(WithTileFoldersOpened(request.inputs));
  if (!selection.accepted) return Refused(outcome, MessageLineUtf8(selection.refusal));
  TileSet& tiles = selection.tiles;
  const TileHeaders headers = ReadTileHeaders(tiles);
  if (!headers.ok) return Failed(outcome, MessageLineUtf8(headers.error));
  // A file that looks like no tile still converts as it reads; strict refuses it instead.
  if (NoteTileDoubts(outcome, headers.warnings, request.strict) && request.strict)
    return Refused(outcome, "");
  if (request.list) {
    TileListing listing;
    listing.rows = tiles.rows;
    listing.columns = tiles.columns;
    for (int i = 0; i < tiles.count; ++i) {
      listing.cells.push_back({std::string(tiles.names[static_cast<std::size_t>(i)].view()),
                               headers.map_names[static_cast<std::size_t>(i)],
                               {}});
    }
    listing.layer = NameOptionFromMapName(headers.map_names[0]);
    outcome.tile_listing = std::move(listing);
    return ExportEnd::kDone;
  }

  ConversionOptions options;
  options.surface_type = request.surface_type;
  options.density = request.density;
  std::string error;
  if (!OptionTextToCp932(request, "--ratio", request.ratio, &options.ratio, &error) ||
      !OptionTextToCp932(request, "--sea", request.sea_value, &options.sea_value, &error)) {
    return Refused(outcome, error);
  }
  if (request.name) {
    if (!OptionTextToCp932(request, "--name", *request.name, &options.name, &error))
      return Refused(outcome, error);
  } else {
    options.name = NameOptionFromMapName(headers.map_names[0]);
  }
  if (const OptionField invalid = FirstInvalidOption(options); invalid != OptionField::kNone) {
    // The dialog's own message; the sea value and the ratio are the checked options a request
    // sets.
    return Refused(outcome, CoreTextShown(Cp932ToUtf8(kInvalidOptionsMessage)) +
                                (invalid == OptionField::kRatio
                                     ? ": --ratio '" + request.ratio + "' " +
                                           Tr("(the coordinates would not be finite)")
                                     : ": --sea '" + request.sea_value + "'"));
  }
  if (dxf::LayerNameHasLineBreaks(options.name)) {
    outcome.notes.push_back(Tr("warning: line breaks in the layer name are written as spaces"));
  } else if (dxf::LayerNameHasControlBytes(options.name)) {
    outcome.notes.push_back(
        Tr("warning: control characters in the layer name are written as spaces"));
  }

  // Writing over one of the tiles would destroy the data being read.
  if (request.output != "-") {
    if (const int tile = TileNamedBy(tiles, request.output); tile >= 0) {
      return Refused(
          outcome, MessageLineUtf8(FileMessage(tile_messages::kOutputIsTile, tiles.PathOf(tile))));
    }
  }

  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.output, dxf_messages::kDxfFile, &create_error);
  if (file == nullptr) {
    // A stop while the output waited (a FIFO without its reader) is what ended it.
    return Failed(outcome, platform::InterruptRequested() ? Tr("interrupted; nothing was written")
                                                          : MessageLineUtf8(create_error));
  }
  const std::string shown_output = request.output == "-" ? Tr("standard output") : request.output;
  const SurfaceKind& surface = SurfaceKindOf(options.surface_type);
  host.BeginProgress(surface.progress_total(tiles.rows, tiles.columns, options.density),
                     [&file] { return file->bytes_written(); });

  ExportResult result = request.format->write_tile_lines(*file, tiles, options, host);
  // A stop asked for while a pipe took no bytes ends the writes there, as an abort.
  if (result.status == ExportStatus::kWriteFailed && file->interrupted()) {
    result.status = ExportStatus::kAborted;
  }
  // A complete or interrupted file (well formed either way) takes the place of an older one;
  // after a failure the new file is removed and an older one stays as it was.
  if ((result.status == ExportStatus::kComplete || result.status == ExportStatus::kAborted) &&
      !file->interrupted()) {
    if (!file->Commit()) return Failed(outcome, MessageLineUtf8(file->Failure()));
  } else {
    file->Discard();
  }

  switch (result.status) {
    case ExportStatus::kComplete:
      outcome.facts.output = request.output;
      outcome.facts.bytes = file->bytes_written();
      if (options.surface_type == SurfaceType::kBezierMesh) {
        outcome.facts.points = result.written;
      } else {
        outcome.facts.faces = result.written;
      }
      return End(outcome, ExportEnd::kDone, "");
    case ExportStatus::kAborted:
      // Cut short in a pipe that took no more bytes, the file lacks its closing lines.
      return Failed(
          outcome, Tr("interrupted; %s: %s", {file->interrupted() ? Tr("the DXF file is incomplete")
                                                                  : IncompleteNote(options, result),
                                              shown_output}));
    case ExportStatus::kWriteFailed:
      return Failed(outcome, MessageLineUtf8(result.message));
    case ExportStatus::kTileFailed:
      return Failed(outcome, MessageLineUtf8(result.message) +
                                 (file->in_place()
                                      ? Tr(" (the DXF file is incomplete: %s)", {shown_output})
                                      : Tr(" (nothing was written; an older %s is left as it was)",
                                           {shown_output})));
  }
  return Failed(outcome, "");
}

}  // namespace

bool OptionTextToCp932(const ExportRequest& request, const char* option, const std::string& utf8,
                       std::string* cp932, std::string* error) {
  if (request.texts_in_cp932) {
    *cp932 = utf8;
    return true;
  }
  if (!IsValidUtf8(utf8)) {
    *error = std::string(option) + " '" + utf8 + "': " + Tr("not valid UTF-8");
    return false;
  }
  bool lossless = true;
  *cp932 = Utf8ToCp932(utf8, &lossless);
  if (lossless) return true;
  *error = std::string(option) + " '" + utf8 +
           "': " + Tr("a character has no cp932 form (Shift-JIS text only)");
  return false;
}

bool NoteTileDoubts(ExportOutcome& outcome, const std::vector<UserMessage>& doubts, bool strict) {
  for (const UserMessage& doubt : doubts)
    outcome.notes.push_back((strict ? "" : Tr("warning: ")) + MessageLineUtf8(doubt));
  return !doubts.empty();
}

std::string RequestRefusal(const ExportRequest& request) {
  const Format& format = *request.format;
  for (const OptionName& option : kOptionNames) {
    if ((request.options_given & option.bit) == 0 || (format.options & option.bit) != 0) continue;
    std::string takers;
    for (const Format& other : Formats()) {
      if ((other.options & option.bit) == 0 || other.name.empty()) continue;
      takers += (takers.empty() ? "" : ", ") + std::string(other.name);
    }
    return Tr("%s applies to --format %s only", {option.name, takers});
  }
  if (format.input == InputShape::kRaster) {
    // A raster keeps the grid on its datum's latitude and longitude, as the points were given.
    const std::string to = " does not apply to --format " + std::string(format.name);
    if (request.crs != 0) {
      return "--crs" + to +
             ": it keeps the source grid on its datum's latitude and longitude; reproject it with "
             "gdalwarp (e.g. gdalwarp -t_srs EPSG:6677 in.tif out.tif)";
    }
    if (request.origin) return "--origin" + to;
    if (!request.datum_grids.empty()) return "--datum-grid" + to;
  }
  if (request.solid && request.sea_as == mesh::SeaAs::kHole) {
    return Tr("--solid closes the surface: it cannot be combined with --sea-as hole");
  }
  if ((request.max_triangles > 0 || request.max_points > 0) && !request.max_error) {
    return Tr("%s is a budget of a simplified surface: give the bound with --max-error METRES too",
              {request.max_triangles > 0 ? "--max-triangles" : "--max-points"});
  }
  if (request.max_error && request.dxf_mesh == mesh::DxfMesh::kBezier &&
      (format.options & kMeshOption) != 0) {
    return Tr(
        "--mesh bezier is a grid of points and cannot hold a simplified surface: use --mesh "
        "faces or polyface");
  }
  if (format.input == InputShape::kGridRows && request.dxf_mesh == mesh::DxfMesh::kBezier &&
      (format.options & kMeshOption) != 0 && request.sea_as == mesh::SeaAs::kHole) {
    return Tr(
        "--mesh bezier is one surface without holes: use --sea-as value, or --mesh "
        "faces|polyface");
  }
  return "";
}

ExportOutcome MakePreviewPicture(ExportRequest request, PreviewTarget& target) {
  // The grid as the true-scale formats read it, as the command line's preview alone takes it.
  if (request.format->input != InputShape::kGridRows) {
    for (const Format& format : Formats()) {
      if (format.input == InputShape::kGridRows) {
        request.format = &format;
        break;
      }
    }
  }
  request.output.clear();
  request.preview.clear();
  request.list = false;
  request.preview_target = &target;
  BatchHost host;
  return RunExport(request, host);
}

ExportOutcome RunExport(const ExportRequest& request, OutputHost& host) {
  ExportOutcome outcome;
  if (request.format->input == InputShape::kTileLines) {
    WriteDialogDxf(request, host, outcome);
  } else {
    if (const std::string refusal = request.list ? "" : RequestRefusal(request); !refusal.empty()) {
      Refused(outcome, refusal);
    } else {
      RunTrueScaleExport(request, host, outcome);
    }
  }
  return outcome;
}

}  // namespace tolven::convert
