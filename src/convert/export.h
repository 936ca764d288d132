// One export for every front end: a request (inputs, format, options) in, an outcome (how it
// ended, why, the notes that arose, the facts of the file written) out. The export reads the
// inputs, places them, opens and replaces the output file and runs the format's writer; it
// reports progress and sees stop requests only through the OutputHost, and never prints: the
// front end shows the outcome.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/fgd_input.h"
#include "convert/formats.h"
#include "geo/plane_grid.h"
#include "grid/tile_grid_source.h"
#include "host/output_host.h"
#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/terrain_rows.h"
#include "options/conversion_options.h"
#include "preview/preview_image.h"
#include "tiles/tile_set.h"

namespace tolven::convert {

// The windows' preview: the picture of the grid an export would read, kept in memory instead of
// written as a PNG. The export's thread fills it; the counts may be read on any thread meanwhile.
struct PreviewTarget {
  std::function<bool()> stop_requested;  // asked between rows; true ends the picture
  std::atomic<long long> rows_read{0};
  std::atomic<long long> rows_total{0};  // the grid's rows, once its source is open (0 before)
  preview::PreviewImage image;           // when the export ended kDone
};

// What to export and how: filled alike by the command line and the dialog. The texts (sea value,
// ratio, name) are UTF-8 as the user typed them, which the export turns into cp932, or with
// texts_in_cp932 already the core's cp932 (the dialog's options), taken as they are.
struct ExportRequest {
  // 50 m tiles, folders of them, or FGD DEM input (XML files, ZIPs, folders), as the file
  // functions take the paths.
  std::vector<std::string> inputs;
  const Format* format = &DialogDxf();
  std::string output;  // "-" for standard output
  bool list = false;   // describe the inputs (ListInputs) instead of writing

  // Every format.
  Density density = Density::kEveryPoint;
  // Tiles: the sea text; FGD DEM input: the sea height (ReadSeaValue).
  std::string sea_value = std::string(kDefaultSeaValue);
  std::optional<std::string> name;  // the layer name; absent: taken from the input
  bool strict = false;              // refuse a file that does not look like a tile
  bool texts_in_cp932 = false;

  // The dialog's DXF.
  SurfaceType surface_type = SurfaceType::kFaces;
  std::string ratio = "100";

  // The true-scale formats.
  std::uint32_t options_given = 0;  // the FormatOption bits of the options the user gave
  mesh::DxfMesh dxf_mesh = mesh::DxfMesh::kFaces;
  int crs = 0;                           // 0: the zone holding the grid's centre
  std::vector<std::string> datum_grids;  // datum shift grid files, in order
  std::optional<geo::PlanePoint> origin;
  grid::ElevationRule elevation = grid::ElevationRule::kFourCharacters;
  mesh::SeaAs sea_as = mesh::SeaAs::kValue;
  bool fill_missing = false;
  int max_tiles = kMaxTiles;  // the largest rectangle fill_missing may fill
  bool max_tiles_given = false;
  std::optional<double> solid;
  // A simplified surface: every grid point within max_error metres (vertically) of it, with at
  // most max_triangles triangles and max_points points (0: no budget).
  std::optional<double> max_error;
  std::size_t max_triangles = 0;
  std::size_t max_points = 0;
  // The raster formats: --compress and --tile-size (tif), --height-range LOW,HIGH (png).
  raster::TiffCompression compression = raster::TiffCompression::kDeflate;
  int tile_size = 512;
  std::optional<std::pair<double, double>> height_range;
  FgdRequest fgd;  // FGD DEM input: resolution, box and step (its sea height is sea_value)
  // The preview picture of the grid the true-scale formats read (a PNG), written after the export
  // or, with output empty, alone.
  std::string preview;  // empty: none; "-" for standard output
  int preview_width = preview::kDefaultWidth;
  // With output and preview empty: the picture goes here (MakePreviewPicture).
  PreviewTarget* preview_target = nullptr;
  // The options given that only one kind of input takes, by name (without "--"), for the
  // refusal that names them: those of FGD DEM input, and those of 50 m tiles.
  std::vector<std::string> fgd_options;
  std::vector<std::string> tile_options;
};

// How an export ended: done, failed (or interrupted), or refused before anything was written.
enum class ExportEnd { kDone, kFailed, kRefused };

// What was written.
struct ExportFacts {
  std::string output;       // the path as requested ("-" for standard output)
  std::uint64_t bytes = 0;  // bytes written
  long long points = 0;     // grid points written (vertices of the true-scale formats)
  long long faces = 0;      // triangles of the true-scale formats; 3DFACEs of the dialog's DXF
  // A surface with holes: the counts are those of the whole grid, an upper bound.
  bool points_at_most = false;
  bool faces_at_most = false;
  // A simplified surface (or LandXML's triangulation): the bound and the largest error reached.
  std::string surface;
  // The true-scale formats' placement; epsg_code 0 for the dialog's DXF (millimetres of the grid).
  int epsg_code = 0;
  std::string crs_name;
  geo::PlanePoint origin;
  // The preview's one line on the grid and the picture (preview::SummaryLine), when one was
  // written.
  std::string preview_summary;
};

// The 50 m tiles --list describes: the rectangle row by row, each tile or the mesh code of a
// missing one.
struct TileListing {
  struct Cell {
    std::string file_name;     // the tile's name as the file system gives it; empty when missing
    std::string map_name;      // cp932, the header's whole map name field
    std::string missing_mesh;  // the mesh code of a missing tile (with fill_missing)
  };
  int rows = 0;
  int columns = 0;
  int missing = 0;
  std::vector<Cell> cells;  // rows * columns, row by row from the north-west
  std::string layer;        // cp932: the layer name a conversion takes by default
};

struct ExportOutcome {
  ExportEnd end = ExportEnd::kDone;
  // Why it failed or was refused (UTF-8, one line). May be empty when the notes hold the reasons
  // (files refused as no tile with strict, one line each).
  std::string message;
  // What the user should know, in the order it arose (UTF-8, one line each): warnings, missing
  // tiles read as sea, how a change of datum is made and how far to trust it.
  std::vector<std::string> notes;
  ExportFacts facts;  // when done
  // With list: the tiles' listing, or FGD DEM input's description (UTF-8 lines).
  std::optional<TileListing> tile_listing;
  std::string fgd_listing;
};

// Whether the request's options contradict each other or its format (an option the format does
// not take, a solid with holes); empty when they do not, otherwise why (UTF-8, one line).
std::string RequestRefusal(const ExportRequest& request);

// Runs the export (or with request.list, the listing), through host for the busy state,
// progress and stop. Replaces the output only with a complete file (the dialog's DXF also with
// an interrupted one, which is well formed); leaves nothing behind otherwise.
ExportOutcome RunExport(const ExportRequest& request, OutputHost& host);

// The preview picture of the grid request would export, into target (request's output and
// preview are not used): the same picture `--preview` writes for the same inputs and options.
// Runs on the calling thread without a host; target.stop_requested ends it early (kFailed).
ExportOutcome MakePreviewPicture(ExportRequest request, PreviewTarget& target);

// Whether this build has the true-scale formats and FGD DEM input.
bool TrueScaleFormatsAvailable();

}  // namespace tolven::convert
