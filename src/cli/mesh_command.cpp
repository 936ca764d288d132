#include "cli/mesh_command.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/cli_arguments.h"
#include "cli/cli_text.h"
#include "cli/fgd_input.h"
#include "cli/option_scan.h"
#include "cli/terminal_host.h"
#include "geo/datum_grid.h"
#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/mesh_code.h"
#include "grid/tile_grid_source.h"
#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/gltf/glb_writer.h"
#include "mesh/mesh_messages.h"
#include "mesh/number_text.h"
#include "mesh/obj/obj_writer.h"
#include "mesh/stl/stl_writer.h"
#include "mesh/terrain_rows.h"
#include "options/conversion_options.h"
#include "output/output_sink.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "text/cp932.h"
#include "text/message_text.h"
#include "text/terminal_text.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_name.h"
#include "tiles/tile_selection.h"
#include "tiles/tiles_ahead.h"

namespace tolven::cli {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 2;

enum class Format { kDxf, kStl, kObj, kGlb };

struct MeshRequest {
  std::optional<Format> format;
  mesh::DxfMesh dxf_mesh = mesh::DxfMesh::kFaces;
  bool mesh_given = false;
  int crs = 0;                           // 0: the Tokyo zone holding the grid's centre
  std::vector<std::string> datum_grids;  // --datum-grid files, in order
  std::optional<geo::PlanePoint> origin;
  grid::ElevationRule elevation = grid::ElevationRule::kFourCharacters;
  mesh::SeaAs sea_as = mesh::SeaAs::kValue;
  bool fill_missing = false;
  int max_tiles = kMaxTiles;  // --max-tiles: the largest rectangle --fill-missing may fill
  bool max_tiles_given = false;
  bool strict = false;  // refuse a file that does not look like a tile
  std::optional<double> solid;
  Density density = Density::kEveryPoint;
  std::string sea_value = "-9999";
  std::optional<std::string> name;
  std::string output;
  bool quiet = false;
  std::vector<std::string> tiles;
  // FGD DEM input: its options, and which tile-only options were given (refused with it).
  FgdRequest fgd;
  std::vector<std::string> fgd_options;
  std::vector<std::string> tile_options;
  bool list = false;
  std::string heights_note;  // for the output's header, where the elevation rule does not apply
  // The lowest and highest height the source can give, sea included (set with the source), for
  // the check that every coordinate fits the format.
  double lowest_height = 0;
  double highest_height = 0;
};

constexpr OptionSpec kOptions[] = {
    {"format", 0, true},        {"scale", 0, true},      {"crs", 0, true},
    {"origin", 0, true},        {"elevation", 0, true},  {"sea-as", 0, true},
    {"fill-missing", 0, false}, {"mesh", 0, true},       {"solid", 0, true},
    {"density", 0, true},       {"sea", 0, true},        {"name", 0, true},
    {"output", 'o', true},      {"quiet", 'q', false},   {"ratio", 0, true},
    {"surface", 0, true},       {"resolution", 0, true}, {"bbox", 0, true},
    {"step", 0, true},          {"list", 0, false},      {"strict", 0, false},
    {"datum-grid", 0, true},    {"max-tiles", 0, true},
};

// A decimal number that fills the whole text.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  if (text.empty()) return std::nullopt;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Apply(std::string_view option, const std::string& value, MeshRequest& request) {
  if (option == "resolution" || option == "bbox" || option == "step") {
    request.fgd_options.emplace_back(option);
  } else if (option == "elevation" || option == "fill-missing" || option == "max-tiles" ||
             option == "strict") {
    request.tile_options.emplace_back(option);
  }
  if (std::string error; ApplySharedOption(option, value, request, &error)) return error;
  if (option == "resolution") {
    if (value == "5" || value == "10")
      request.fgd.resolution_m = std::stoi(value);
    else
      return "--resolution must be 5 or 10 (metres), not '" + value + "'";
  } else if (option == "bbox") {
    request.fgd.bbox = value;
    if (std::string error = CheckFgdRequest(request.fgd); !error.empty()) return error;
  } else if (option == "step") {
    const auto step = ParseNumber(value);
    if (!step || *step < 1 || *step > 1e6 || *step != std::floor(*step))
      return "--step must be a whole number of points, 1 or more, not '" + value + "'";
    request.fgd.step = static_cast<int>(*step);
  } else if (option == "list") {
    request.list = true;
  } else if (option == "format") {
    if (value == "dxf")
      request.format = Format::kDxf;
    else if (value == "stl")
      request.format = Format::kStl;
    else if (value == "obj")
      request.format = Format::kObj;
    else if (value == "glb" || value == "gltf")
      request.format = Format::kGlb;
    else
      return "--format must be dxf, stl, obj or glb, not '" + value + "'";
  } else if (option == "scale") {
    if (value != "true") return "--scale must be true (real positions), not '" + value + "'";
  } else if (option == "crs") {
    request.crs = geo::ParseZoneCode(value);
    if (request.crs == 0) {
      return "--crs must be a Japan Plane Rectangular zone, EPSG:30161-30179 (Tokyo), "
             "EPSG:2443-2461 (JGD2000) or EPSG:6669-6687 (JGD2011), not '" +
             value + "'";
    }
  } else if (option == "datum-grid") {
    request.datum_grids.push_back(value);
  } else if (option == "origin") {
    const std::size_t comma = value.find(',');
    const auto east = ParseNumber(std::string_view(value).substr(0, comma));
    const auto north = comma == std::string::npos
                           ? std::nullopt
                           : ParseNumber(std::string_view(value).substr(comma + 1));
    if (!east || !north) return "--origin must be E,N in metres (e.g. 0,0), not '" + value + "'";
    request.origin = geo::PlanePoint{*east, *north};
  } else if (option == "elevation") {
    if (value == "exact")
      request.elevation = grid::ElevationRule::kExact;
    else if (value == "whole" || value == "dxf")
      request.elevation = grid::ElevationRule::kFourCharacters;
    else
      return "--elevation must be exact or whole, not '" + value + "'";
  } else if (option == "sea-as") {
    if (value == "value")
      request.sea_as = mesh::SeaAs::kValue;
    else if (value == "hole")
      request.sea_as = mesh::SeaAs::kHole;
    else
      return "--sea-as must be value or hole, not '" + value + "'";
  } else if (option == "fill-missing") {
    request.fill_missing = true;
  } else if (option == "max-tiles") {
    // At most the whole secondary mesh grid (800 x 800 meshes).
    const auto tiles = ParseNumber(value);
    if (!tiles || *tiles < 1 || *tiles > 640000 || *tiles != std::floor(*tiles))
      return "--max-tiles must be a whole number of tiles, 1 or more, not '" + value + "'";
    request.max_tiles = static_cast<int>(*tiles);
    request.max_tiles_given = true;
  } else if (option == "mesh") {
    request.mesh_given = true;
    if (value == "faces" || value == "3dface")
      request.dxf_mesh = mesh::DxfMesh::kFaces;
    else if (value == "polyface")
      request.dxf_mesh = mesh::DxfMesh::kPolyface;
    else if (value == "bezier")
      request.dxf_mesh = mesh::DxfMesh::kBezier;
    else
      return "--mesh must be faces, polyface or bezier, not '" + value + "'";
  } else if (option == "solid") {
    request.solid = ParseNumber(value);
    if (!request.solid || *request.solid <= 0) {
      return "--solid needs the base depth in metres below the lowest point (> 0), not '" + value +
             "'";
    }
  } else if (option == "ratio") {
    return "--ratio does not apply to true-scale outputs (--format): positions are real";
  } else if (option == "surface") {
    return "--surface is for the plain DXF output; with --format dxf use --mesh "
           "faces|polyface|bezier";
  }
  return "";
}

// A folder of 50 m tiles among the inputs: a folder is searched for FGD DEM data only (tiles are
// named one by one), so such a folder is refused with that reason rather than read as FGD DEM
// input that holds none. A folder with FGD DEM files, or with folders inside, is left to the
// search. Empty when there is none.
std::string FolderOfTilesRefusal(const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  for (const std::string& input : inputs) {
    std::error_code ec;
    const fs::path folder = platform::FileSystemPath(input);
    if (!fs::is_directory(folder, ec)) continue;
    std::string tile;
    bool searched = false;  // it holds something the FGD search reads
    fs::directory_iterator entry(folder, ec);
    for (int seen = 0; !ec && entry != fs::directory_iterator() && seen < 100000 && !searched;
         entry.increment(ec), ++seen) {
      const fs::path& path = entry->path();
      const std::string name = platform::NativePathOf(path.filename());
      std::error_code kind_error;
      if (entry->is_directory(kind_error)) {
        searched = true;
      } else if (entry->is_regular_file(kind_error)) {
        if (IsFgdInput(platform::NativePathOf(path))) {
          searched = true;
        } else if ((tile.empty() || name < tile) && name.size() == kTileNameLength &&
                   grid::MeshCellOf(name)) {
          tile = name;  // the first by name, whatever order the folder lists them in
        }
      }
    }
    if (searched || tile.empty()) continue;
    return "'" + FileSystemTextToUtf8(input) + "' is a folder of 50 m tiles (" +
           FileSystemTextToUtf8(tile) + "): name the tiles one by one (" +
           FileSystemTextToUtf8(platform::NativePathOf(folder / ("*" + tile.substr(6)))) +
           "); a folder is searched for FGD DEM data only";
  }
  return "";
}

std::string Parse(const std::vector<std::string>& arguments, MeshRequest& request) {
  const std::string error = ScanOptions(
      kOptions, arguments,
      [&request](std::string_view name, const std::string& value) {
        return Apply(name, value, request);
      },
      request.tiles);
  if (!error.empty()) return error;
  if (request.tiles.empty()) return "no tile files given";
  if (request.max_tiles_given && !request.fill_missing) {
    return "--max-tiles applies with --fill-missing (tiles that fill their rectangle are at most " +
           std::to_string(kMaxTiles) + ")";
  }
  if (request.list) return "";
  if (!request.format) return "--format dxf|stl|obj|glb is needed for a true-scale output";
  if (request.output.empty())
    return "no output file given (use -o FILE, or -o - for standard output)";
  if (request.mesh_given && *request.format != Format::kDxf)
    return "--mesh applies to --format dxf only";
  if (request.solid && *request.format != Format::kStl)
    return "--solid applies to --format stl only";
  if (request.solid && request.sea_as == mesh::SeaAs::kHole) {
    return "--solid closes the surface: it cannot be combined with --sea-as hole";
  }
  if (*request.format == Format::kDxf && request.dxf_mesh == mesh::DxfMesh::kBezier &&
      request.sea_as == mesh::SeaAs::kHole) {
    return "--mesh bezier is one surface without holes: use --sea-as value, or --mesh "
           "faces|polyface";
  }
  return "";
}

const char* FormatName(Format format) {
  switch (format) {
    case Format::kDxf:
      return "DXF";
    case Format::kStl:
      return "STL";
    case Format::kObj:
      return "OBJ";
    case Format::kGlb:
      return "glTF";
  }
  return "";
}

}  // namespace

namespace {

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

int WriteMesh(const MeshRequest& request, grid::ElevationGridSource& source,
              const geo::Georeference& georeference, const std::string& layer);

// A count with its thousands grouped ("26,694"), as the messages about large spans write it.
std::string Grouped(long long count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// The tiles' layout as --fill-missing and --max-tiles allow it; false after saying why not. A
// rectangle is bounded as the tiles without --fill-missing are (64), unless --max-tiles asks for
// more: two tiles far apart would otherwise span thousands of missing ones, written as sea until
// the disk is full.
bool SelectLayout(const MeshRequest& request, const TilesAhead& ahead, grid::TileLayout* layout) {
  if (request.max_tiles_given &&
      request.tiles.size() > static_cast<std::size_t>(request.max_tiles)) {
    Fail(std::to_string(request.tiles.size()) + " tiles named, more than --max-tiles " +
         std::to_string(request.max_tiles));
    return false;
  }
  grid::TileLayoutSelection selection =
      grid::SelectTileLayout(request.tiles, request.fill_missing, request.max_tiles);
  if (!selection.accepted) {
    Fail(MessageLineUtf8(selection.refusal));
    return false;
  }
  const long long span = static_cast<long long>(selection.layout.rows) * selection.layout.columns;
  if (span > request.max_tiles) {
    Fail("--fill-missing: the tiles span " + std::to_string(selection.layout.rows) + " x " +
         std::to_string(selection.layout.columns) + " meshes (" +
         Grouped(selection.layout.missing()) + " missing), more than " +
         std::to_string(request.max_tiles) + " tiles; name tiles closer together, or allow it " +
         "with --max-tiles " + std::to_string(span));
    return false;
  }
  *layout = std::move(selection.layout);
  for (TileSet& tiles : layout->sets) tiles.set_stream_source(ahead);
  return true;
}

// --list of 50 m tiles given with the mesh outputs' options: the rectangle, row by row, with the
// missing tiles that --fill-missing reads as sea, and each tile's map name.
int ListTiles(const MeshRequest& request, const TilesAhead& ahead) {
  grid::TileLayout layout;
  if (!SelectLayout(request, ahead, &layout)) return kExitRefused;
  std::vector<std::vector<std::string>> map_names;
  for (TileSet& tiles : layout.sets) {
    const TileHeaders headers = ReadTileHeaders(tiles);
    if (!headers.ok) {
      Fail(MessageLineUtf8(headers.error));
      return kExitFailed;
    }
    if (ReportTileDoubts(headers.warnings, request.strict) && request.strict) return kExitRefused;
    map_names.push_back(headers.map_names);
  }
  const int missing = layout.missing();
  const int present = layout.rows * layout.columns - missing;
  std::printf("%d rows x %d columns, %d tile%s", layout.rows, layout.columns, present,
              present == 1 ? "" : "s");
  if (missing > 0) std::printf(", %d missing (read as sea)", missing);
  std::printf("\n");
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < layout.columns; ++c) {
      const grid::TileLayout::Cell& cell =
          layout.cells[static_cast<std::size_t>(r * layout.columns + c)];
      std::printf("row %d column %d  ", r + 1, c + 1);
      if (cell.set < 0) {
        const grid::MeshCell mesh{layout.north_west.latitude - r, layout.north_west.longitude + c};
        std::printf("%s missing\n", grid::MeshCodeOf(mesh).c_str());
        continue;
      }
      const TileSet& tiles = layout.sets[static_cast<std::size_t>(cell.set)];
      const auto i = static_cast<std::size_t>(cell.row * tiles.columns + cell.column);
      std::printf(
          "%s  %s\n", TerminalText(FileSystemTextToUtf8(tiles.names[i].view())).c_str(),
          TerminalText(Cp932ToUtf8(map_names[static_cast<std::size_t>(cell.set)][i])).c_str());
    }
  }
  return EndOfPrinting();
}

// 50 m tiles: their layout (missing tiles as sea with --fill-missing), on the Tokyo datum. The
// tiles are read through ahead, which holds those opened already.
int WriteTiles(const MeshRequest& request, const TilesAhead& ahead) {
  grid::TileLayout layout;
  if (!SelectLayout(request, ahead, &layout)) return kExitRefused;
  if (layout.missing() > 0) {
    std::fprintf(stderr, "tolven-convert: %d missing tile%s of the %d x %d rectangle read as sea\n",
                 layout.missing(), layout.missing() == 1 ? "" : "s", layout.rows, layout.columns);
  }

  grid::TileGridOptions grid_options;
  grid_options.density = request.density;
  grid_options.elevation = request.elevation;
  if (!OptionTextToCp932("--sea", request.sea_value, &grid_options.sea_value)) return kExitRefused;
  if (!IsSignedDigitText(grid_options.sea_value)) {
    Fail(Cp932ToUtf8(kInvalidOptionsMessage) + ": --sea '" + request.sea_value + "'");
    return kExitRefused;
  }
  // Every tile's header is read as the DXF command reads it: a file that looks like no tile still
  // converts as it reads, with a warning; --strict refuses it instead. The tiles stay open for
  // the grid source, each opened once.
  std::string map_name;
  bool doubtful = false;
  for (TileSet& tiles : layout.sets) {
    const TileHeaders headers = OpenTilesReadingHeaders(tiles);
    if (!headers.ok) {
      Fail(MessageLineUtf8(headers.error));
      return kExitFailed;
    }
    if (ReportTileDoubts(headers.warnings, request.strict)) doubtful = true;
    if (&tiles == &layout.sets.front()) map_name = headers.map_names.front();
  }
  if (request.strict && doubtful) return kExitRefused;
  std::string layer;
  if (request.name) {
    if (!OptionTextToCp932("--name", *request.name, &layer)) return kExitRefused;
  } else {
    layer = NameOptionFromMapName(map_name);
  }
  if (layer.empty()) layer = "terrain";

  grid::TileGridSource source(std::move(layout), grid_options);
  if (!source.Open()) {
    Fail(MessageLineUtf8(source.Failure()));
    return kExitFailed;
  }
  std::string geo_error;
  geo::DatumGrids grids;
  if (!geo::ReadDatumGrids(request.datum_grids, &grids, &geo_error)) {
    Fail(geo_error);
    return kExitRefused;
  }
  bool refused = false;
  auto georeference = geo::Georeference::Create(source.geometry(), request.crs, &geo_error,
                                                geo::ZoneLookup::kBuiltIn, &refused, grids);
  if (georeference == nullptr) {
    Fail(geo_error);
    return refused ? kExitRefused : kExitFailed;
  }
  // A tile's fields hold five characters, its sea text four: no height reaches 100,000 m.
  MeshRequest placed = request;
  placed.lowest_height = -1e5;
  placed.highest_height = 1e5;
  return WriteMesh(placed, source, *georeference, layer);
}

// The FGD DEM inputs as one mosaic, their datum taken from the files; or their --list.
int WriteFgd(const MeshRequest& request) {
  if (!request.tile_options.empty()) {
    const std::string& option = request.tile_options.front();
    Fail("--" + option + " applies to 50 m tiles" +
         (option == "elevation" ? "; FGD DEM heights are read to 0.01 m"
          : option == "strict"  ? "; FGD DEM input that is no DEM data is refused always"
                                : "; gaps between FGD DEM meshes are no data already"));
    return kExitRefused;
  }
  for (const std::string& input : request.tiles) {
    std::error_code ec;
    // A missing file is reported as such when the inputs are opened.
    if (std::filesystem::exists(platform::FileSystemPath(input), ec) && !IsFgdInput(input)) {
      Fail("'" + FileSystemTextToUtf8(input) +
           "' is no FGD DEM input (an XML file, a ZIP or a folder); 50 m tiles " +
           "and FGD DEM data are converted apart");
      return kExitRefused;
    }
  }
  FgdRequest fgd = request.fgd;
  fgd.step *= DensityStep(request.density);  // --density 1/2 thins as it does tiles
  if (request.sea_value != "-9999") {
    const std::optional<double> sea = ParseNumber(request.sea_value);
    if (!sea) {
      Fail("--sea must be a height in metres for FGD DEM input, not '" + request.sea_value + "'");
      return kExitRefused;
    }
    fgd.sea_height = *sea;
  }
  // Reading a document may take long: Ctrl-C stops it as it stops the output.
  TerminalHost::InstallSignalHandlers();
  const auto fail_fgd = [](const UserMessage& failure, FgdFailure kind) {
    if (kind == FgdFailure::kInterrupted) {
      Fail("interrupted; nothing was written");
      return kExitFailed;
    }
    Fail(MessageLineUtf8(failure));
    return kind == FgdFailure::kRefused ? kExitRefused : kExitFailed;
  };
  UserMessage failure;
  FgdFailure failure_kind = FgdFailure::kRefused;
  if (request.list) {
    // The listing names the files found: their names reach the terminal escaped, as on
    // standard error.
    const std::string text = ListFgdInput(request.tiles, fgd, &failure, &failure_kind);
    std::fputs(TerminalLines(text).c_str(), stdout);
    if (EndOfPrinting() != kExitDone) return kExitFailed;
    if (!failure.empty()) return fail_fgd(failure, failure_kind);
    return kExitDone;
  }
  std::string layer;
  std::vector<std::string> input_files;
  std::unique_ptr<grid::ElevationGridSource> source =
      OpenFgdSource(request.tiles, fgd, &layer, &input_files, &failure, &failure_kind);
  if (source == nullptr) return fail_fgd(failure, failure_kind);
  // The inputs found in folders, named directly or not: writing over one would destroy it.
  if (request.output != "-") {
    for (const std::string& input : input_files) {
      if (SameFile(request.output, input)) {
        Fail(MessageLineUtf8(FileMessage(mesh_messages::kOutputIsFgdInput, input)));
        return kExitRefused;
      }
    }
  }
  if (request.name && !OptionTextToCp932("--name", *request.name, &layer)) return kExitRefused;
  const grid::GridGeometry& geometry = source->geometry();
  int crs = request.crs;
  std::string geo_error;
  if (crs == 0) {
    // The zone holding the grid's centre, on the data's own datum rather than Tokyo's.
    const int tokyo_zone = geo::TokyoZoneOfCentre(geometry, &geo_error);
    if (tokyo_zone == 0) {
      Fail(geo_error);
      return kExitFailed;
    }
    crs = JgdZoneLike(tokyo_zone);
  }
  geo::DatumGrids grids;
  if (!geo::ReadDatumGrids(request.datum_grids, &grids, &geo_error)) {
    Fail(geo_error);
    return kExitRefused;
  }
  bool refused = false;
  auto georeference = geo::Georeference::Create(geometry, crs, &geo_error,
                                                geo::ZoneLookup::kBuiltIn, &refused, grids);
  if (georeference == nullptr) {
    Fail(geo_error);
    return refused ? kExitRefused : kExitFailed;
  }
  if (geometry.datum == grid::Datum::kJgd2024) {
    std::fprintf(stderr,
                 "tolven-convert: JGD2024 positions read as JGD2011 (PROJ here has no "
                 "JGD2024; they differ by centimetres)\n");
  }
  MeshRequest exact = request;
  exact.elevation = grid::ElevationRule::kExact;
  exact.heights_note = "heights in metres to 0.01 m, as the DEM gives them";
  // A DEM height has at most nine integer digits (the tuple reader refuses more); sea points
  // take the --sea height.
  exact.lowest_height = std::min(-1e9, fgd.sea_height);
  exact.highest_height = std::max(1e9, fgd.sea_height);
  const int status = WriteMesh(exact, *source, *georeference, layer);
  // Input refused once its tuples were read (after the output had started) is refused all the
  // same.
  const bool input_refused = status == kExitFailed && !source->Failure().empty() &&
                             FgdSourceFailure(*source) == FgdFailure::kRefused;
  return input_refused ? kExitRefused : status;
}

// Why nothing can be written of a grid, before any file is opened: a grid of one row or one
// column has no cell to make a face of (--step larger than the grid, say). Empty when it has.
// (A grid whose every cell has a hole is found by the writers, which refuse it alike.)
std::string NothingToWrite(const grid::GridGeometry& geometry) {
  if (geometry.rows >= 2 && geometry.columns >= 2) return "";
  return "nothing to write: the grid is " + std::to_string(geometry.rows) + " x " +
         std::to_string(geometry.columns) + " points, without a cell between them";
}

// Whether every coordinate the output holds stays in the range its format writes correctly:
// millimetre text below mesh::kMillimetresExactBelow for OBJ and DXF, float32 for STL and glTF.
// The origin is written as text in every format, so it keeps to the text's range too. The
// positions are the grid's plane bounds less the origin; the heights, the source's (sea
// included) and with --solid the base below the lowest. Empty when they do; otherwise why not.
std::string CoordinateRangeRefusal(const MeshRequest& request, geo::PlaneGrid& plane,
                                   const geo::PlanePoint& origin) {
  const Format format = *request.format;
  const bool text = format == Format::kObj || format == Format::kDxf;
  const double limit =
      text ? mesh::kMillimetresExactBelow : static_cast<double>(std::numeric_limits<float>::max());
  const std::string range = text ? "millimetre text up to 9e12 m" : "32-bit floats (3.4e38)";
  auto beyond = [](double value, double bound) { return !(std::fabs(value) < bound); };
  char figure[64];
  auto refusal = [&](const char* what, double value, const char* cause) {
    std::snprintf(figure, sizeof figure, "%.6g", value);
    return std::string("nothing written: ") + what + " would reach " + figure + " m" + cause +
           ", beyond what " + FormatName(format) + " holds (" + range + ")";
  };
  for (const double value : {origin.east, origin.north}) {
    if (beyond(value, mesh::kMillimetresExactBelow)) {
      std::snprintf(figure, sizeof figure, "%.6g", value);
      return std::string("nothing written: --origin ") + figure +
             " m lies beyond 9e12 m, the range every format writes the origin in (to the "
             "millimetre)";
    }
  }
  double bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y
  if (!plane.Bounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]))
    return "";  // the writer reports it
  for (int k = 0; k < 4; ++k) {
    if (beyond(bounds[k], limit)) {
      return refusal(k < 2 ? "x" : "y", bounds[k],
                     request.origin ? " with --origin" : " (the grid is far from its zone)");
    }
  }
  const double base = request.solid ? *request.solid : 0.0;
  if (beyond(request.lowest_height - base, limit)) {
    return refusal("z", request.lowest_height - base,
                   request.solid ? " (the --solid base below the lowest point)" : " (--sea)");
  }
  if (beyond(request.highest_height, limit))
    return refusal("z", request.highest_height, " (--sea)");
  return "";
}

// Places a grid source, writes it in the requested format and replaces the output file only when
// it is complete.
int WriteMesh(const MeshRequest& request, grid::ElevationGridSource& source,
              const geo::Georeference& georeference_ref, const std::string& layer) {
  const Format format = *request.format;
  const geo::Georeference* georeference = &georeference_ref;
  const grid::GridGeometry geometry = source.geometry();
  // A change of datum: how it is made and how far to trust it.
  for (const std::string& note : georeference->notes()) {
    std::fprintf(stderr, "tolven-convert: %s\n", note.c_str());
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
       {NothingToWrite(geometry), CoordinateRangeRefusal(request, plane, origin)}) {
    if (!refusal.empty()) {
      Fail(refusal);
      return kExitRefused;
    }
  }

  mesh::Placement placement;
  placement.origin = origin;
  placement.epsg_code = georeference->epsg_code();
  placement.crs_name = georeference->crs_name();
  placement.operation_name = georeference->operation_name();
  placement.accuracy_metres = georeference->accuracy_metres();
  placement.elevation = request.elevation;
  placement.heights_note = request.heights_note;
  placement.sea = request.sea_as;

  // Before the output is opened: a FIFO waits for its reader, and a stop ends the wait.
  TerminalHost::InstallSignalHandlers();
  UserMessage create_error;
  std::unique_ptr<FileSink> file =
      FileSink::Create(request.output, mesh_messages::kMeshFile, &create_error);
  if (file == nullptr) {
    Fail(platform::InterruptRequested() ? "interrupted; nothing was written"
                                        : MessageLineUtf8(create_error));
    return kExitFailed;
  }
  CountingSink sink(*file);
  const bool show_bar = !request.quiet && isatty(STDERR_FILENO) == 1;
  // Passes over the grid: one to write, after a survey where the header counts what follows
  // (STL with holes or --solid, glTF, DXF), and for glTF with holes a third for its indices. A
  // new file takes the height bounds of glTF and DXF over its header at the end instead.
  const bool every_point = request.sea_as == mesh::SeaAs::kValue && !source.MayHaveNoData();
  int passes = 2;
  if (format == Format::kObj || (format == Format::kStl && every_point && !request.solid) ||
      ((format == Format::kGlb || format == Format::kDxf) && every_point && sink.CanRewrite())) {
    passes = 1;
  } else if (format == Format::kGlb && !every_point) {
    passes = 3;
  }
  TerminalHost host(show_bar ? stderr : nullptr, static_cast<long long>(passes) * geometry.rows,
                    [&sink] { return sink.bytes(); });
  host.SetBusyState(true);
  mesh::TerrainRows rows(source, plane, request.sea_as, host);

  mesh::MeshResult result;
  switch (format) {
    case Format::kDxf:
      result = mesh::WriteMeshDxf(sink, rows, placement, {request.dxf_mesh, layer});
      break;
    case Format::kStl:
      result = mesh::WriteStl(sink, rows, placement, {request.solid});
      break;
    case Format::kObj:
      result = mesh::WriteObj(sink, rows, placement);
      break;
    case Format::kGlb:
      result = mesh::WriteGlb(sink, rows, placement);
      break;
  }
  host.SetBusyState(false);
  // A stop asked for while a pipe took no bytes ends the writes there.
  if (result.status == mesh::MeshStatus::kWriteFailed && file->interrupted()) {
    result = {mesh::MeshStatus::kAborted, {}};
  }
  // Only a complete file takes the place of an older one: nothing half-done is left.
  if (result.status == mesh::MeshStatus::kComplete) {
    if (file->Commit()) return kExitDone;
    result = {mesh::MeshStatus::kWriteFailed, file->Failure()};
  } else {
    file->Discard();
  }
  const std::string what = std::string(FormatName(format)) + " output";
  switch (result.status) {
    case mesh::MeshStatus::kAborted:
      Fail("interrupted; " + std::string(file->in_place() ? "the " + what + " is incomplete"
                                                          : "nothing was written"));
      return kExitFailed;
    case mesh::MeshStatus::kRefused:
      Fail(MessageLineUtf8(result.message));
      return kExitRefused;
    default:
      Fail(MessageLineUtf8(result.message));
      return kExitFailed;
  }
}

}  // namespace

bool MeshOutputsAvailable() { return true; }

int RunMeshCommand(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      std::fputs(UsageText(true).c_str(), stdout);
      return EndOfPrinting();
    }
  }
  MeshRequest request;
  const std::string error = Parse(arguments, request);
  if (!ToNativePaths(request.tiles, request.output)) return kExitRefused;
  // A folder of tiles first: whatever else is wrong, it is not what the user thinks it is.
  if (const std::string folder = FolderOfTilesRefusal(request.tiles); !folder.empty()) {
    Fail(folder);
    return kExitRefused;
  }
  if (!error.empty()) {
    Fail(error);
    std::fprintf(stderr, "Try 'tolven-convert --help' for more information.\n");
    return kExitRefused;
  }
  // Writing over one of the inputs would destroy the data being read; an output that is not
  // there yet is none of them (asked once, not beside every input).
  if (std::error_code ec; request.output != "-" &&
                          std::filesystem::exists(platform::FileSystemPath(request.output), ec)) {
    for (const std::string& input : request.tiles) {
      if (SameFile(request.output, input)) {
        Fail(MessageLineUtf8(FileMessage(
            IsFgdInput(input) ? mesh_messages::kOutputIsFgdInput : tile_messages::kOutputIsTile,
            input)));
        return kExitRefused;
      }
    }
  }
  // Each input's first read tells FGD DEM input apart, and then serves as the tile's.
  TilesAhead tiles;
  const bool fgd_input =
      std::any_of(request.tiles.begin(), request.tiles.end(),
                  [&tiles](const std::string& input) { return IsFgdInput(input, tiles); });
  if (fgd_input) return WriteFgd(request);
  if (!request.fgd_options.empty()) {
    Fail("--" + request.fgd_options.front() +
         " applies to FGD DEM input (5 m and 10 m DEM XML or ZIP)");
    return kExitRefused;
  }
  if (request.list) return ListTiles(request, tiles);
  return WriteTiles(request, tiles);
}

}  // namespace tolven::cli
