// The true-scale formats: 50 m tiles (their layout, missing tiles as sea with fill_missing) or
// FGD DEM input (one mosaic on the files' datum), placed in a Japan Plane Rectangular zone and
// written by the format's writer into a file that replaces an older one only when complete.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "convert/export.h"
#include "convert/export_steps.h"
#include "convert/fgd_input.h"
#include "convert/preview_export.h"
#include "convert/tile_folders.h"
#include "geo/datum_grid.h"
#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/mesh_code.h"
#include "grid/tile_grid_source.h"
#include "mesh/mesh_messages.h"
#include "mesh/terrain_rows.h"
#include "mesh/tin/triangle_mesh.h"
#include "options/conversion_options.h"
#include "output/export_threads.h"
#include "output/number_text.h"
#include "output/output_sink.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/processors.h"
#include "raster/png_heightmap.h"
#include "text/cp932.h"
#include "text/message_catalog.h"
#include "text/message_pattern.h"
#include "text/message_text.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_name.h"
#include "tiles/tile_selection.h"
#include "tiles/tiles_ahead.h"

namespace tolven::convert {
namespace {

// What WriteMesh needs beyond the request: the heights the source can give, for the check that
// every coordinate fits the format, and the note on them for the output's header.
struct SourceHeights {
  std::string note;  // where the elevation rule does not apply
  // The lowest and highest height the source can give, sea included.
  double lowest = 0;
  double highest = 0;
};

// Counts what reaches the output for the progress bar's rate: the mesh writers write on a thread
// of their own, so the count is atomic.
class CountingSink : public OutputSink {
 public:
  explicit CountingSink(OutputSink& inner) : inner_(inner) {}
  bool Write(const char* data, std::size_t size) override {
    if (!inner_.Write(data, size)) return false;
    bytes_.fetch_add(size, std::memory_order_relaxed);
    return true;
  }
  bool WriteBoth(const char* first, std::size_t first_size, const char* second,
                 std::size_t second_size) override {
    if (!inner_.WriteBoth(first, first_size, second, second_size)) return false;
    bytes_.fetch_add(first_size + second_size, std::memory_order_relaxed);
    return true;
  }
  UserMessage Failure() const override { return inner_.Failure(); }
  void ExpectSize(std::uint64_t bytes) override { inner_.ExpectSize(bytes); }
  bool CanRewrite() const override { return inner_.CanRewrite(); }
  bool Rewrite(std::uint64_t offset, const char* data, std::size_t size) override {
    return inner_.Rewrite(offset, data, size);
  }
  std::uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  OutputSink& inner_;
  std::atomic<std::uint64_t> bytes_{0};
};

ExportEnd WriteMesh(const ExportRequest& request, const SourceHeights& heights,
                    grid::ElevationGridSource& source, const geo::Georeference& georeference,
                    const std::string& layer, OutputHost& host, ExportOutcome& outcome,
                    const preview::BandOpener& bands = {});
ExportEnd WriteRaster(const ExportRequest& request, const std::vector<std::string>& inputs,
                      grid::ElevationGridSource& source, OutputHost& host, ExportOutcome& outcome);

// A preview path that is one of the inputs (named, or found in a folder): writing over it would
// destroy it. Empty when it is none.
std::string PreviewIsInput(const ExportRequest& request, const std::vector<std::string>& inputs) {
  if (request.preview.empty() || request.preview == "-") return "";
  if (std::error_code ec; !std::filesystem::exists(request.preview, ec)) return "";
  if (!request.output.empty() && request.output != "-" && SameFile(request.preview, request.output))
    return "--preview and -o name the same file";
  for (const std::string& input : inputs) {
    if (SameFile(request.preview, input)) {
      return "--preview: " +
             MessageLineUtf8(FileMessage(IsFgdInput(input) ? mesh_messages::kOutputIsFgdInput
                                                           : tile_messages::kOutputIsTile,
                                         input));
    }
  }
  return "";
}

// The most grid points a LandXML file of the full grid's triangulation may hold.
constexpr long long kFullTriangulationPointsAtMost = 1000000;

// The summary's words on a simplified surface, in the user's language: the bound and the largest
// error reached (the file's own comment says the same in English, mesh::TinText).
std::string SurfaceSummary(const mesh::TriangleMesh& surface) {
  auto figure = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return std::string(text);
  };
  if (!surface.bound) return Tr("the full grid's triangulation (not simplified)");
  const std::string bound = figure(*surface.bound), reached = figure(surface.max_error);
  if (surface.max_error > *surface.bound) {
    return Tr("simplified to the budget: largest error %s m, beyond the bound of %s m",
              {reached, bound});
  }
  std::string text = Tr("simplified within %s m vertically of every grid point, largest error %s m",
                        {bound, reached});
  if (surface.nothing_removed) text += Tr("; the bound let no point be left out (the full grid)");
  return text;
}

// The tiles' layout as fill_missing and max_tiles allow it; false after saying why not. A
// rectangle is bounded as the tiles without fill_missing are (64), unless max_tiles asks for
// more: two tiles far apart would otherwise span thousands of missing ones, written as sea until
// the disk is full.
bool SelectLayout(const ExportRequest& request, const std::vector<std::string>& inputs,
                  const TilesAhead& ahead, grid::TileLayout* layout, ExportOutcome& outcome) {
  if (request.max_tiles_given && inputs.size() > static_cast<std::size_t>(request.max_tiles)) {
    Refused(outcome, Tr("%s tiles named, more than --max-tiles %s",
                        {std::to_string(inputs.size()), std::to_string(request.max_tiles)}));
    return false;
  }
  grid::TileLayoutSelection selection =
      grid::SelectTileLayout(inputs, request.fill_missing, request.max_tiles);
  if (!selection.accepted) {
    Refused(outcome, MessageLineUtf8(selection.refusal));
    return false;
  }
  const long long span = static_cast<long long>(selection.layout.rows) * selection.layout.columns;
  if (span > request.max_tiles) {
    Refused(outcome,
            Tr("--fill-missing: the tiles span %s x %s meshes (%s missing), more than "
               "%s tiles; name tiles closer together, or allow it with --max-tiles %s",
               {std::to_string(selection.layout.rows), std::to_string(selection.layout.columns),
                Grouped(selection.layout.missing()), std::to_string(request.max_tiles),
                std::to_string(span)}));
    return false;
  }
  *layout = std::move(selection.layout);
  for (TileSet& tiles : layout->sets) tiles.set_stream_source(ahead);
  return true;
}

// The listing of 50 m tiles given with the true-scale options: the rectangle, row by row, with
// the missing tiles that fill_missing reads as sea, and each tile's map name.
ExportEnd ListTiles(const ExportRequest& request, const std::vector<std::string>& inputs,
                    const TilesAhead& ahead, ExportOutcome& outcome) {
  grid::TileLayout layout;
  if (!SelectLayout(request, inputs, ahead, &layout, outcome)) return outcome.end;
  std::vector<std::vector<std::string>> map_names;
  for (TileSet& tiles : layout.sets) {
    const TileHeaders headers = ReadTileHeaders(tiles);
    if (!headers.ok) return Failed(outcome, MessageLineUtf8(headers.error));
    if (NoteTileDoubts(outcome, headers.warnings, request.strict) && request.strict)
      return Refused(outcome, "");
    map_names.push_back(headers.map_names);
  }
  TileListing listing;
  listing.rows = layout.rows;
  listing.columns = layout.columns;
  listing.missing = layout.missing();
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < layout.columns; ++c) {
      const grid::TileLayout::Cell& cell =
          layout.cells[static_cast<std::size_t>(r * layout.columns + c)];
      TileListing::Cell& listed = listing.cells.emplace_back();
      if (cell.set < 0) {
        const grid::MeshCell mesh{layout.north_west.latitude - r, layout.north_west.longitude + c};
        listed.missing_mesh = grid::MeshCodeOf(mesh);
        continue;
      }
      const TileSet& tiles = layout.sets[static_cast<std::size_t>(cell.set)];
      const auto i = static_cast<std::size_t>(cell.row * tiles.columns + cell.column);
      listed.file_name = std::string(tiles.names[i].view());
      listed.map_name = map_names[static_cast<std::size_t>(cell.set)][i];
    }
  }
  outcome.tile_listing = std::move(listing);
  return ExportEnd::kDone;
}

}  // namespace

std::unique_ptr<grid::TileGridSource> OpenTileSource(const ExportRequest& request,
                                                     grid::TileLayout layout,
                                                     std::string* layer_name,
                                                     ExportOutcome& outcome) {
  grid::TileGridOptions grid_options;
  grid_options.density = request.density;
  grid_options.elevation = request.elevation;
  std::string error;
  if (!OptionTextToCp932(request, "--sea", request.sea_value, &grid_options.sea_value, &error)) {
    Refused(outcome, error);
    return nullptr;
  }
  if (!ReadSeaValue(grid_options.sea_value).valid) {
    Refused(outcome, CoreTextShown(Cp932ToUtf8(kInvalidOptionsMessage)) + ": --sea '" +
                         request.sea_value + "'");
    return nullptr;
  }
  // Every tile's header is read as the dialog's DXF reads it: a file that looks like no tile
  // still converts as it reads, with a warning; strict refuses it instead. The tiles stay open
  // for the grid source, each opened once.
  std::string map_name;
  bool doubtful = false;
  for (TileSet& tiles : layout.sets) {
    const TileHeaders headers = OpenTilesReadingHeaders(tiles);
    if (!headers.ok) {
      Failed(outcome, MessageLineUtf8(headers.error));
      return nullptr;
    }
    if (NoteTileDoubts(outcome, headers.warnings, request.strict)) doubtful = true;
    if (&tiles == &layout.sets.front()) map_name = headers.map_names.front();
  }
  if (request.strict && doubtful) {
    Refused(outcome, "");
    return nullptr;
  }
  std::string& layer = *layer_name;
  if (request.name) {
    if (!OptionTextToCp932(request, "--name", *request.name, &layer, &error)) {
      Refused(outcome, error);
      return nullptr;
    }
  } else {
    layer = NameOptionFromMapName(map_name);
  }
  if (layer.empty()) layer = "terrain";

  auto source = std::make_unique<grid::TileGridSource>(std::move(layout), grid_options);
  if (!source->Open()) {
    Failed(outcome, MessageLineUtf8(source->Failure()));
    return nullptr;
  }
  return source;
}

ExportEnd WriteTileSource(const ExportRequest& request, const std::vector<std::string>& inputs,
                          grid::ElevationGridSource& source, const std::string& layer,
                          OutputHost& host, ExportOutcome& outcome) {
  if (request.format->input == InputShape::kRaster)
    return WriteRaster(request, inputs, source, host, outcome);
  std::string geo_error;
  geo::DatumGrids grids;
  if (!geo::ReadDatumGrids(request.datum_grids, &grids, &geo_error))
    return Refused(outcome, geo_error);
  bool refused = false;
  auto georeference = geo::Georeference::Create(source.geometry(), request.crs, &geo_error,
                                                geo::ZoneLookup::kBuiltIn, &refused, grids);
  if (georeference == nullptr)
    return End(outcome, refused ? ExportEnd::kRefused : ExportEnd::kFailed, geo_error);
  // A tile's fields hold five characters, its sea text four: no height reaches 100,000 m.
  SourceHeights heights;
  heights.lowest = -1e5;
  heights.highest = 1e5;
  return WriteMesh(request, heights, source, *georeference, layer, host, outcome);
}

namespace {

// 50 m tiles: their layout (missing tiles as sea with fill_missing), on the Tokyo datum. The
// tiles are read through ahead, which holds those opened already.
ExportEnd WriteTiles(const ExportRequest& request, const std::vector<std::string>& inputs,
                     const TilesAhead& ahead, OutputHost& host, ExportOutcome& outcome) {
  grid::TileLayout layout;
  if (!SelectLayout(request, inputs, ahead, &layout, outcome)) return outcome.end;
  if (layout.missing() > 0) {
    const std::string missing = std::to_string(layout.missing());
    const std::string rows = std::to_string(layout.rows);
    const std::string columns = std::to_string(layout.columns);
    outcome.notes.push_back(
        layout.missing() == 1
            ? Tr("%s missing tile of the %s x %s rectangle read as sea", {missing, rows, columns})
            : Tr("%s missing tiles of the %s x %s rectangle read as sea",
                 {missing, rows, columns}));
  }

  std::string layer;
  const std::unique_ptr<grid::TileGridSource> source =
      OpenTileSource(request, std::move(layout), &layer, outcome);
  if (source == nullptr) return outcome.end;
  return WriteTileSource(request, inputs, *source, layer, host, outcome);
}

}  // namespace

bool FgdRequestOf(const ExportRequest& request, FgdRequest* fgd_request, ExportOutcome& outcome) {
  if (!request.tile_options.empty()) {
    const std::string& option = request.tile_options.front();
    Refused(
        outcome,
        option == "elevation"
            ? Tr("--%s applies to 50 m tiles; FGD DEM heights are read to 0.01 m", {option})
        : option == "strict"
            ? Tr("--%s applies to 50 m tiles; FGD DEM input that is no DEM data is refused always",
                 {option})
            : Tr("--%s applies to 50 m tiles; gaps between FGD DEM meshes are no data already",
                 {option}));
    return false;
  }
  for (const std::string& input : request.inputs) {
    std::error_code ec;
    // A missing file is reported as such when the inputs are opened.
    if (std::filesystem::exists(platform::FileSystemPath(input), ec) && !IsFgdInput(input)) {
      Refused(outcome, Tr("'%s' is no FGD DEM input (an XML file, a ZIP or a folder); 50 m "
                          "tiles and FGD DEM data are converted apart",
                          {FileSystemTextToUtf8(input)}));
      return false;
    }
  }
  FgdRequest& fgd = *fgd_request;
  fgd = request.fgd;
  fgd.step *= DensityStep(request.density);  // --density 1/2 thins as it does tiles
  const SeaValue sea = ReadSeaValue(request.sea_value, SeaRule::kMetres);
  if (!sea.valid) {
    Refused(outcome, Tr("--sea must be a height in metres for FGD DEM input, not '%s'",
                        {request.sea_value}));
    return false;
  }
  fgd.sea_height = sea.metres;
  if (request.preview_target != nullptr)
    fgd.stop_requested = request.preview_target->stop_requested;
  return true;
}

namespace {

// The FGD DEM inputs as one mosaic, their datum taken from the files; or their listing.
ExportEnd WriteFgd(const ExportRequest& request, ExportOutcome& outcome, OutputHost& host) {
  FgdRequest fgd;
  if (!FgdRequestOf(request, &fgd, outcome)) return outcome.end;
  const auto fail_fgd = [&outcome](const UserMessage& failure, FgdFailure kind) {
    if (kind == FgdFailure::kInterrupted) {
      return Failed(outcome, Tr("interrupted; nothing was written"));
    }
    return End(outcome, kind == FgdFailure::kRefused ? ExportEnd::kRefused : ExportEnd::kFailed,
               MessageLineUtf8(failure));
  };
  UserMessage failure;
  FgdFailure failure_kind = FgdFailure::kRefused;
  if (request.list) {
    outcome.fgd_listing = ListFgdInput(request.inputs, fgd, &failure, &failure_kind);
    if (!failure.empty()) return fail_fgd(failure, failure_kind);
    return ExportEnd::kDone;
  }
  std::string layer;
  std::vector<std::string> input_files;
  preview::BandOpener bands;
  std::unique_ptr<grid::ElevationGridSource> source = OpenFgdSource(
      request.inputs, fgd, &layer, &input_files, &failure, &failure_kind,
      request.preview.empty() && request.preview_target == nullptr ? nullptr : &bands);
  if (source == nullptr) return fail_fgd(failure, failure_kind);
  if (const std::string refusal = PreviewIsInput(request, input_files); !refusal.empty())
    return Refused(outcome, refusal);
  // The inputs found in folders, named directly or not: writing over one would destroy it.
  if (request.output != "-") {
    for (const std::string& input : input_files) {
      if (SameFile(request.output, input))
        return Refused(outcome,
                       MessageLineUtf8(FileMessage(mesh_messages::kOutputIsFgdInput, input)));
    }
  }
  return WriteFgdSource(request, fgd.sea_height, *source, *source, layer, input_files, bands, host,
                        outcome);
}

}  // namespace

ExportEnd WriteFgdSource(const ExportRequest& request, double sea_height,
                         grid::ElevationGridSource& grid, const grid::ElevationGridSource& mosaic,
                         std::string layer, const std::vector<std::string>& input_files,
                         const preview::BandOpener& bands, OutputHost& host,
                         ExportOutcome& outcome) {
  grid::ElevationGridSource* source = &grid;
  std::string error;
  if (request.name && !OptionTextToCp932(request, "--name", *request.name, &layer, &error))
    return Refused(outcome, error);
  const grid::GridGeometry& geometry = source->geometry();
  if (request.format->input == InputShape::kRaster) {
    if (geometry.datum == grid::Datum::kJgd2024) {
      outcome.notes.push_back(
          "JGD2024 positions written as JGD2011 (EPSG:6668; they differ by centimetres)");
    }
    const ExportEnd end = WriteRaster(request, input_files, *source, host, outcome);
    if (end == ExportEnd::kFailed && !source->Failure().empty() &&
        FgdSourceFailure(mosaic) == FgdFailure::kRefused) {
      outcome.end = ExportEnd::kRefused;
    }
    return outcome.end;
  }
  int crs = request.crs;
  std::string geo_error;
  if (crs == 0) {
    // The zone holding the grid's centre, on the data's own datum rather than Tokyo's.
    const int tokyo_zone = geo::TokyoZoneOfCentre(geometry, &geo_error);
    if (tokyo_zone == 0) return Failed(outcome, geo_error);
    crs = JgdZoneLike(tokyo_zone);
  }
  geo::DatumGrids grids;
  if (!geo::ReadDatumGrids(request.datum_grids, &grids, &geo_error))
    return Refused(outcome, geo_error);
  bool refused = false;
  auto georeference = geo::Georeference::Create(geometry, crs, &geo_error,
                                                geo::ZoneLookup::kBuiltIn, &refused, grids);
  if (georeference == nullptr)
    return End(outcome, refused ? ExportEnd::kRefused : ExportEnd::kFailed, geo_error);
  if (geometry.datum == grid::Datum::kJgd2024) {
    outcome.notes.push_back(
        Tr("JGD2024 positions read as JGD2011 (PROJ here has no JGD2024; they differ by "
           "centimetres)"));
  }
  ExportRequest exact = request;
  exact.elevation = grid::ElevationRule::kExact;
  SourceHeights heights;
  heights.note = "heights in metres to 0.01 m, as the DEM gives them";
  // A DEM height has at most nine integer digits (the tuple reader refuses more); sea points
  // take the --sea height.
  heights.lowest = std::min(-1e9, sea_height);
  heights.highest = std::max(1e9, sea_height);
  const ExportEnd end =
      WriteMesh(exact, heights, *source, *georeference, layer, host, outcome, bands);
  // Input refused once its tuples were read (after the output had started) is refused all the
  // same.
  if (end == ExportEnd::kFailed && !source->Failure().empty() &&
      FgdSourceFailure(mosaic) == FgdFailure::kRefused) {
    outcome.end = ExportEnd::kRefused;
  }
  return outcome.end;
}

namespace {

// Why nothing can be written of a grid, before any file is opened: a grid of one row or one
// column has no cell to make a face of (--step larger than the grid, say). Empty when it has.
// (A grid whose every cell has a hole is found by the writers, which refuse it alike.)
std::string NothingToWrite(const grid::GridGeometry& geometry) {
  if (geometry.rows >= 2 && geometry.columns >= 2) return "";
  return Tr("nothing to write: the grid is %s x %s points, without a cell between them",
            {std::to_string(geometry.rows), std::to_string(geometry.columns)});
}

// Whether every coordinate the output holds stays in the range its format writes correctly:
// millimetre text below kMillimetresExactBelow for OBJ and DXF, float32 for STL and glTF.
// The origin is written as text in every format, so it keeps to the text's range too. The
// positions are the grid's plane bounds less the origin; the heights, the source's (sea
// included) and with --solid the base below the lowest. Empty when they do; otherwise why not.
std::string CoordinateRangeRefusal(const ExportRequest& request, const SourceHeights& heights,
                                   geo::PlaneGrid& plane, const geo::PlanePoint& origin) {
  const Format& format = *request.format;
  const bool text = format.name == "obj" || format.name == "dxf" || format.name == "landxml";
  const double limit =
      text ? kMillimetresExactBelow : static_cast<double>(std::numeric_limits<float>::max());
  const std::string range =
      text ? N_("millimetre text up to 9e12 m") : N_("32-bit floats (3.4e38)");
  auto beyond = [](double value, double bound) { return !(std::fabs(value) < bound); };
  char figure[64];
  auto refusal = [&](const char* what, double value, const char* cause) {
    std::snprintf(figure, sizeof figure, "%.6g", value);
    return FillHoles(N_("nothing written: %s would reach %s m%s, beyond what %s holds (%s)"),
                     {what, figure, cause, format.title, range});
  };
  for (const double value : {origin.east, origin.north}) {
    if (beyond(value, kMillimetresExactBelow)) {
      std::snprintf(figure, sizeof figure, "%.6g", value);
      return FillHoles(N_("nothing written: --origin %s m lies beyond 9e12 m, the range every "
                          "format writes the origin in (to the millimetre)"),
                       {figure});
    }
  }
  double bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y
  if (!plane.Bounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]))
    return "";  // the writer reports it
  for (int k = 0; k < 4; ++k) {
    if (beyond(bounds[k], limit)) {
      return refusal(
          k < 2 ? "x" : "y", bounds[k],
          request.origin ? N_(" with --origin") : N_(" (the grid is far from its zone)"));
    }
  }
  const double base = request.solid ? *request.solid : 0.0;
  if (beyond(heights.lowest - base, limit)) {
    return refusal("z", heights.lowest - base,
                   request.solid ? N_(" (the --solid base below the lowest point)") : " (--sea)");
  }
  if (beyond(heights.highest, limit)) return refusal("z", heights.highest, " (--sea)");
  return "";
}

// The counts of a complete output, for its summary: the grid's points and two triangles a cell
// (an upper bound where sea or missing data leaves holes); an STL file says its own number of
// triangles (its header and one 50-byte record each), walls and base of a solid included.
void CountWritten(const ExportRequest& request, const grid::GridGeometry& geometry,
                  bool every_point, ExportFacts& facts) {
  facts.points = static_cast<long long>(geometry.rows) * geometry.columns;
  facts.faces = 2LL * std::max(0, geometry.rows - 1) * std::max(0, geometry.columns - 1);
  facts.points_at_most = facts.faces_at_most = !every_point;
  if (request.format->name == "stl" && facts.bytes >= 84) {
    facts.faces = static_cast<long long>((facts.bytes - 84) / 50);
    facts.faces_at_most = false;
  }
}

// Places a grid source, writes it in the requested format and replaces the output file only when
// it is complete.
ExportEnd WriteMesh(const ExportRequest& request, const SourceHeights& heights,
                    grid::ElevationGridSource& source, const geo::Georeference& georeference_ref,
                    const std::string& layer, OutputHost& host, ExportOutcome& outcome,
                    const preview::BandOpener& bands) {
  const Format& format = *request.format;
  const geo::Georeference* georeference = &georeference_ref;
  const grid::GridGeometry geometry = source.geometry();
  // A change of datum: how it is made and how far to trust it.
  for (const std::string& note : georeference->notes()) outcome.notes.push_back(note);
  // The preview alone: no export.
  if (request.output.empty()) {
    if (request.preview_target != nullptr) return KeepPreview(request, source, bands, outcome);
    return WritePreview(request, source, false, bands, outcome);
  }
  geo::PlanePoint origin;
  if (request.origin) {
    origin = *request.origin;
  } else {
    // The south-western point, to whole metres, so the origin reads as it is written down.
    const geo::PlanePoint corner = geo::PlaneGrid::SouthWestCorner(*georeference, geometry);
    origin = {std::floor(corner.east), std::floor(corner.north)};
  }
  geo::PlaneGrid plane(*georeference, geometry, origin);
  // Refusals that need no file: a grid without a cell, or coordinates out of the format's range.
  for (const std::string& refusal :
       {NothingToWrite(geometry), CoordinateRangeRefusal(request, heights, plane, origin)}) {
    if (!refusal.empty()) return Refused(outcome, refusal);
  }

  // A triangulation of the full grid is what CAD programs choke on beyond about a million points.
  const bool simplified = format.input == InputShape::kTriangleMesh || request.max_error;
  const long long grid_points = static_cast<long long>(geometry.rows) * geometry.columns;
  if (format.input == InputShape::kTriangleMesh && !request.max_error &&
      grid_points > kFullTriangulationPointsAtMost) {
    return Refused(
        outcome, Tr("%s of the full grid would hold %s points, more than %s: simplify "
                    "it with --max-error METRES (e.g. --max-error 0.1)",
                    {format.title, Grouped(grid_points), Grouped(kFullTriangulationPointsAtMost)}));
  }

  mesh::Placement placement;
  placement.origin = origin;
  placement.epsg_code = georeference->epsg_code();
  placement.crs_name = georeference->crs_name();
  placement.operation_name = georeference->operation_name();
  placement.accuracy_metres = georeference->accuracy_metres();
  placement.elevation = request.elevation;
  placement.heights_note = heights.note;
  placement.sea = request.sea_as;

  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.output, mesh_messages::kMeshFile, &create_error);
  if (file == nullptr) {
    // A stop while the output waited (a FIFO without its reader) is what ended it.
    return Failed(outcome, platform::InterruptRequested() ? Tr("interrupted; nothing was written")
                                                          : MessageLineUtf8(create_error));
  }
  CountingSink sink(*file);
  PassFacts facts;
  facts.every_point = request.sea_as == mesh::SeaAs::kValue && !source.MayHaveNoData();
  const int passes = simplified ? 1 : format.passes(facts);
  host.BeginProgress(static_cast<long long>(passes) * geometry.rows,
                     [&sink] { return sink.bytes(); });
  host.SetBusyState(true);
  mesh::TerrainRows rows(source, plane, request.sea_as, host);

  WriteOptions options;
  options.dxf_mesh = request.dxf_mesh;
  options.layer = layer;
  options.solid_base = request.solid;
  options.name = Cp932ToUtf8(layer);
  mesh::MeshResult result;
  mesh::TriangleMesh surface;
  if (simplified) {
    mesh::TinSettings settings;
    settings.max_error = request.max_error;
    settings.max_triangles = request.max_triangles;
    settings.max_points = request.max_points;
    // A solid's walls stand on the edges without a triangle across.
    settings.boundary_edges = request.solid.has_value();
    // Beside the new file, on the disk that is to hold the output anyway (a temp dir may be
    // memory); the temp dir for an output written in place (standard output, a device).
    if (!file->in_place()) {
      settings.spool_folder = platform::FileSystemPath(request.output).parent_path();
      if (settings.spool_folder.empty()) settings.spool_folder = ".";
    }
    result = mesh::BuildTriangleMesh(rows, host, settings, &surface);
    if (result.status == mesh::MeshStatus::kComplete) {
      if (request.solid) mesh::CloseSolid(surface, *request.solid);
      result = format.write_triangle_mesh(sink, surface, placement, options);
    }
  } else {
    result = format.write_grid_rows(sink, rows, placement, options);
  }
  host.SetBusyState(false);
  // A stop asked for while a pipe took no bytes ends the writes there.
  if (result.status == mesh::MeshStatus::kWriteFailed && file->interrupted()) {
    result = {mesh::MeshStatus::kAborted, {}};
  }
  // Only a complete file takes the place of an older one: nothing half-done is left.
  if (result.status == mesh::MeshStatus::kComplete) {
    if (file->Commit()) {
      outcome.facts.output = request.output;
      outcome.facts.bytes = sink.bytes();
      outcome.facts.epsg_code = placement.epsg_code;
      outcome.facts.crs_name = placement.crs_name;
      outcome.facts.origin = origin;
      CountWritten(request, geometry, facts.every_point, outcome.facts);
      if (simplified) {
        outcome.facts.points = static_cast<long long>(surface.vertex_count());
        outcome.facts.faces = static_cast<long long>(surface.triangle_count());
        outcome.facts.points_at_most = outcome.facts.faces_at_most = false;
        outcome.facts.surface = SurfaceSummary(surface);
      }
      End(outcome, ExportEnd::kDone, "");
      // The preview of the same grid, once the export is in place.
      if (request.preview.empty()) return ExportEnd::kDone;
      return WritePreview(request, source, true, bands, outcome);
    }
    result = {mesh::MeshStatus::kWriteFailed, file->Failure()};
  } else {
    file->Discard();
  }
  switch (result.status) {
    case mesh::MeshStatus::kAborted:
      return Failed(outcome, file->in_place()
                                 ? Tr("interrupted; the %s output is incomplete", {format.title})
                                 : Tr("interrupted; nothing was written"));
    case mesh::MeshStatus::kRefused:
      return Refused(outcome, MessageLineUtf8(result.message));
    default:
      return Failed(outcome, MessageLineUtf8(result.message));
  }
}

// The world file beside a raster: the output's name with the format's world file extension.
std::string WorldFilePath(const std::string& output, std::string_view extension) {
  // Through the file functions' own conversion: on Windows the path is in the ANSI code page,
  // which std::filesystem would read as UTF-8.
  std::filesystem::path world = platform::FileSystemPath(output);
  world.replace_extension("." + std::string(extension));
  return platform::NativePathOf(world);
}

// Writes a grid source as it is (a raster on its datum's latitude and longitude, and the world
// file its format has), replacing the output file and its world file only once both are complete.
ExportEnd WriteRaster(const ExportRequest& request, const std::vector<std::string>& inputs,
                      grid::ElevationGridSource& source, OutputHost& host, ExportOutcome& outcome) {
  const Format& format = *request.format;
  const grid::GridGeometry geometry = source.geometry();
  if (format.name == "png") {
    if (const std::string refusal = raster::PngSizeRefusal(geometry); !refusal.empty())
      return Refused(outcome, refusal);
  }
  const bool world_file = !format.world_file.empty() && request.output != "-";
  const std::string world_path = world_file ? WorldFilePath(request.output, format.world_file) : "";
  if (world_file) {
    for (const std::string& input : inputs) {
      if (SameFile(world_path, input))
        return Refused(outcome, FillHoles(N_("the world file %s would replace the input %s"),
                                          {world_path, input}));
    }
  }
  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.output, mesh_messages::kMeshFile, &create_error);
  if (file == nullptr) {
    return Failed(outcome, platform::InterruptRequested() ? "interrupted; nothing was written"
                                                          : MessageLineUtf8(create_error));
  }
  CountingSink sink(*file);
  PassFacts facts;
  facts.range_given = request.height_range.has_value();
  host.BeginProgress(static_cast<long long>(format.passes(facts)) * geometry.rows,
                     [&sink] { return sink.bytes(); });
  host.SetBusyState(true);
  host.SetProcessingFlag(1);
  host.RestartPump();
  raster::RasterHooks hooks;
  hooks.stop_requested = [&host] {
    host.PumpOneMessage();
    return host.ProcessingFlag() == 0;
  };
  hooks.rows_read = [&host](int rows) { host.DeltaProgressPos(rows); };
  WriteOptions options;
  options.sea =
      request.sea_as == mesh::SeaAs::kHole ? raster::SeaCells::kNoData : raster::SeaCells::kValue;
  options.compression = request.compression;
  options.tile_size = request.tile_size;
  if (request.height_range) {
    options.height_range_given = true;
    options.height_low = request.height_range->first;
    options.height_high = request.height_range->second;
  }
  options.workers = std::max(1u, ExportProcessors());
  std::string summary;
  raster::RasterResult result = format.write_raster(sink, source, options, hooks, &summary);
  host.SetBusyState(false);
  if (result.status == raster::RasterStatus::kFailed && file->interrupted())
    result = {raster::RasterStatus::kAborted, {}};
  // The world file is staged beside the image and put in place after it.
  std::unique_ptr<FileSink> world;
  if (result.status == raster::RasterStatus::kComplete && world_file) {
    world = FileSink::Create(world_path, mesh_messages::kMeshFile, &create_error);
    const std::string text = raster::WorldFileText(geometry);
    if (world == nullptr) {
      result = {raster::RasterStatus::kFailed, create_error};
    } else if (!world->Write(text.data(), text.size())) {
      result = {raster::RasterStatus::kFailed, world->Failure()};
    }
  }
  if (result.status == raster::RasterStatus::kComplete) {
    if (!file->Commit()) {
      result = {raster::RasterStatus::kFailed, file->Failure()};
    } else if (world != nullptr && !world->Commit()) {
      result = {raster::RasterStatus::kFailed, world->Failure()};
    }
  } else {
    file->Discard();
    if (world != nullptr) world->Discard();
  }
  switch (result.status) {
    case raster::RasterStatus::kComplete:
      if (!summary.empty()) outcome.notes.push_back(summary);
      outcome.facts.output = request.output;
      outcome.facts.bytes = sink.bytes();
      outcome.facts.points = static_cast<long long>(geometry.rows) * geometry.columns;
      return End(outcome, ExportEnd::kDone, "");
    case raster::RasterStatus::kAborted:
      return Failed(outcome,
                    file->in_place()
                        ? FillHoles(N_("interrupted; the %s output is incomplete"), {format.title})
                        : std::string(N_("interrupted; nothing was written")));
    case raster::RasterStatus::kRefused:
      return Refused(outcome, MessageLineUtf8(result.message));
    default:
      return Failed(outcome, MessageLineUtf8(result.message));
  }
}

}  // namespace

bool TrueScaleFormatsAvailable() { return true; }

ExportEnd RunTrueScaleExport(const ExportRequest& request, OutputHost& host,
                             ExportOutcome& outcome) {
  if (!request.preview.empty() && !PreviewAvailable())
    return Refused(outcome, "this build has no preview (--preview)");
  // Writing over one of the inputs would destroy the data being read; an output that is not
  // there yet is none of them (asked once, not beside every input).
  const std::vector<std::string> inputs = WithTileFoldersOpened(request.inputs);
  if (std::error_code ec; request.output != "-" &&
                          std::filesystem::exists(platform::FileSystemPath(request.output), ec)) {
    for (const std::string& input : inputs) {
      if (SameFile(request.output, input)) {
        return Refused(outcome, MessageLineUtf8(FileMessage(IsFgdInput(input)
                                                                ? mesh_messages::kOutputIsFgdInput
                                                                : tile_messages::kOutputIsTile,
                                                            input)));
      }
    }
  }
  if (const std::string refusal = PreviewIsInput(request, inputs); !refusal.empty())
    return Refused(outcome, refusal);
  // Each input's first read tells FGD DEM input apart, and then serves as the tile's.
  TilesAhead tiles;
  const bool fgd_input =
      std::any_of(inputs.begin(), inputs.end(),
                  [&tiles](const std::string& input) { return IsFgdInput(input, tiles); });
  if (fgd_input) return WriteFgd(request, outcome, host);
  if (!request.fgd_options.empty()) {
    return Refused(outcome, Tr("--%s applies to FGD DEM input (5 m and 10 m DEM XML or ZIP)",
                               {request.fgd_options.front()}));
  }
  if (request.list) return ListTiles(request, inputs, tiles, outcome);
  return WriteTiles(request, inputs, tiles, host, outcome);
}

}  // namespace tolven::convert
