/*
 * Turns FGD DEM documents (XML files, or ZIP files holding them) into grid sources, one mosaic for
 * the whole input or one per mesh, and lists what the input holds. A request becomes mosaic
 * options, FindDemInputs collects the documents, and DemMosaic::Create lays them out as a grid.
 * Smaller pieces of that grid are opened as mosaics of their own, boxed around their points and
 * given just the documents near them, at the resolution settled for the whole. CheckFgdRequest
 * belongs before the rest, since the opening functions do not report a malformed box. Without
 * TOLVEN_WITH_FGD the same functions exist but refuse their input.
 */
#include "convert/fgd_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#ifdef TOLVEN_WITH_FGD
#include "fgd/dem_inputs.h"
#include "fgd/dem_mosaic.h"
#include "fgd/mesh_code.h"
#include "output/export_threads.h"
#include "platform/interrupts.h"
#include "text/cp932.h"
#endif

namespace tolven::convert {

// The zone keeps its place in the series: 30169 is 8 after 30161 and gives 6677, 8 after 6669. The
// number is not checked, so a code outside 30161-30179 gives one outside the JGD2011 zones.
int JgdZoneLike(int tokyo_zone) { return tokyo_zone - 30161 + 6669; }

#ifdef TOLVEN_WITH_FGD

namespace {

// A bbox that does not parse leaves the options without a box, the same as no bbox at all, which
// is why CheckFgdRequest has to turn it down first.
fgd::MosaicOptions MosaicOptionsOf(const FgdRequest& request) {
  fgd::MosaicOptions options;
  options.resolution_m = request.resolution_m;
  if (!request.bbox.empty()) options.bbox = fgd::ParseLatLonBox(request.bbox);
  options.step = request.step;
  options.sea_height = request.sea_height;
  // An empty std::function throws when called, so the caller's question is joined in only when
  // there is one. It is captured by value because openers keep these options after the request may
  // be gone.
  if (request.stop_requested) {
    options.stop_requested = [stop = request.stop_requested] {
      return platform::InterruptRequested() || stop();
    };
  } else {
    options.stop_requested = platform::InterruptRequested;
  }
  return options;
}

FgdFailure KindOf(fgd::FailureKind kind) {
  switch (kind) {
    case fgd::FailureKind::kRefused:
      return FgdFailure::kRefused;
    case fgd::FailureKind::kFailed:
      return FgdFailure::kFailed;
    case fgd::FailureKind::kInterrupted:
      return FgdFailure::kInterrupted;
  }
  // Reached only by a value that is none of the enumerators; it counts as a failure to read.
  return FgdFailure::kFailed;
}

// Parts of whole's grid as mosaics of their own: the meshes the part reaches, boxed to its points
// (a quarter of the lattice's spacing around their centres, so the box takes exactly those) at
// whole's resolution. A part whose grid is not the same points is not opened.
RowBandOpener BandOpenerOf(std::shared_ptr<const fgd::DemInputs> inputs,
                           const fgd::DemMosaic& whole, const fgd::MosaicOptions& options) {
  // Copied, as the resolution below is, so that the opener holds no reference to the whole mosaic
  // and can outlive it.
  const grid::GridGeometry g = whole.geometry();
  fgd::MosaicOptions base = options;
  // A request may say 0 for the finest present. Left so, a part that holds only coarser meshes
  // would settle on another resolution than the whole.
  base.resolution_m = whole.resolution_m();
  return [inputs = std::move(inputs), g,
          base](const preview::GridPart& part) -> std::unique_ptr<grid::ElevationGridSource> {
    // A part must have at least one point each way and lie wholly inside the grid; it is not
    // clipped to fit.
    if (part.rows < 1 || part.first_row < 0 || part.first_row + part.rows > g.rows ||
        part.columns < 1 || part.first_column < 0 || part.first_column + part.columns > g.columns) {
      return nullptr;
    }
    // The grid takes every step-th point of the lattice, so with step 4 the lattice's spacing is a
    // quarter of lat_step, and the margin a sixteenth of it.
    const double lattice = g.lat_step / std::max(1, base.step);
    const double margin = lattice / 4;
    // Row 0 is the northernmost and latitudes fall as rows rise. A part of 50 rows from row 100
    // runs from north_lat - 100 * lat_step to north_lat - 149 * lat_step, hence the - 1 for its
    // last row and column.
    const double north = g.north_lat - part.first_row * g.lat_step;
    const double south = g.north_lat - (part.first_row + part.rows - 1) * g.lat_step;
    const double west = g.west_lon + part.first_column * g.lon_step;
    const double east = g.west_lon + (part.first_column + part.columns - 1) * g.lon_step;
    fgd::MosaicOptions boxed = base;
    boxed.bbox = fgd::LatLonBox{south - margin, west - margin, north + margin, east + margin};
    // Only the meshes the part reaches: laying out thousands for each part would take long.
    fgd::DemInputs near;
    const auto degrees = [](std::int64_t units) {
      return static_cast<double>(units) / fgd::kUnitsPerDegree;
    };
    // Meshes up to one lattice spacing outside the part are taken too, so that a point on a seam
    // still finds the neighbour's data.
    for (const fgd::FoundDem& dem : inputs->dems) {
      const fgd::MeshBounds& b = dem.header.bounds;
      if (degrees(b.north) >= south - lattice && degrees(b.south) <= north + lattice &&
          degrees(b.east) >= west - lattice && degrees(b.west) <= east + lattice) {
        near.dems.push_back(dem);
      }
    }
    UserMessage failure;
    std::unique_ptr<fgd::DemMosaic> mosaic =
        fgd::DemMosaic::Create(std::move(near), boxed, &failure);
    // The message in failure is dropped here: a caller of the opener learns only that the part
    // cannot be opened this way.
    if (mosaic == nullptr) return nullptr;
    const grid::GridGeometry& b = mosaic->geometry();
    // Positions come from different sums in floating point, so they are compared within a
    // hundredth of the spacing. Row and column counts must match exactly, since the mosaic may be
    // smaller than its box where data is absent.
    const double close = lattice / 100;
    if (b.rows != part.rows || b.columns != part.columns ||
        std::fabs(b.north_lat - north) > close || std::fabs(b.west_lon - west) > close ||
        std::fabs(b.lat_step - g.lat_step) > close) {
      return nullptr;
    }
    return mosaic;
  };
}

}  // namespace

// An empty box is valid and means no box. The resolution and the step are not looked at here.
std::string CheckFgdRequest(const FgdRequest& request) {
  if (!request.bbox.empty() && !fgd::ParseLatLonBox(request.bbox)) {
    return "--bbox must be LAT1,LON1,LAT2,LON2 in decimal degrees, not '" + request.bbox + "'";
  }
  return "";
}

// On failure *kind and *failure say why and *layer is left as it was; on success *kind is not
// written.
std::unique_ptr<grid::ElevationGridSource> OpenFgdSource(const std::vector<std::string>& paths,
                                                         const FgdRequest& request,
                                                         std::string* layer,
                                                         std::vector<std::string>* input_files,
                                                         UserMessage* failure, FgdFailure* kind,
                                                         RowBandOpener* bands) {
  const fgd::MosaicOptions options = MosaicOptionsOf(request);
  fgd::DemInputs inputs;
  fgd::FailureKind failure_kind = fgd::FailureKind::kRefused;
  if (!fgd::FindDemInputs(paths, &inputs, failure, &failure_kind, options.stop_requested)) {
    *kind = KindOf(failure_kind);
    return nullptr;
  }
  input_files->clear();
  // Each file is compared with the last one added only, so the documents of one ZIP file count
  // once as long as they stand next to each other. The list is made before the mosaic takes over
  // inputs.
  for (const fgd::FoundDem& dem : inputs.dems) {
    if (input_files->empty() || input_files->back() != dem.location.file) {
      input_files->push_back(dem.location.file);
    }
  }
  // The opener needs the documents after inputs has been moved into the mosaic, so a copy is made
  // first, and only when an opener is asked for.
  std::shared_ptr<const fgd::DemInputs> kept;
  if (bands != nullptr) kept = std::make_shared<const fgd::DemInputs>(inputs);
  // The thread count goes into a copy: the band opener below gets options without it, so parts do
  // not each take the whole mosaic's number of threads.
  fgd::MosaicOptions whole = options;
  whole.decode_threads = MeshDecodeThreads(inputs.dems.size());
  std::unique_ptr<fgd::DemMosaic> mosaic =
      fgd::DemMosaic::Create(std::move(inputs), whole, failure);
  if (mosaic == nullptr) {
    *kind = FgdFailure::kRefused;
    return nullptr;
  }
  const fgd::DemHeader& first = mosaic->meshes().front().header;
  *layer = first.TypeName() + "_" + first.mesh_code;
  if (bands != nullptr) *bands = BandOpenerOf(std::move(kept), *mosaic, options);
  return mosaic;
}

namespace {

// The mesh of a level that a latitude or a longitude lies in, as a whole index: 5' rows and
// 7.5' columns for secondary meshes, 40' rows and 1 degree columns for primary ones.
int MeshRowOf(double latitude, int code_digits) {
  // Latitude 35.7 gives 53 (53.55 rounded down) for a primary mesh and 428 (428.4) for a secondary
  // one. A point exactly on an edge belongs to the mesh north of it.
  return static_cast<int>(std::floor(latitude * (code_digits == 4 ? 1.5 : 12.0)));
}
int MeshColumnOf(double longitude, int code_digits) {
  // Columns count from 100 degrees east: longitude 139.8 gives 39 for a primary mesh and 318
  // (318.4) for a secondary one.
  return static_cast<int>(std::floor((longitude - 100.0) * (code_digits == 4 ? 1.0 : 8.0)));
}

std::string MeshCodeAt(int mesh_row, int mesh_column, int code_digits) {
  char code[32];
  if (code_digits == 4) {
    std::snprintf(code, sizeof code, "%02d%02d", mesh_row, mesh_column);
  } else {
    // Eight secondary meshes span a primary one each way, so quotient and remainder by 8 give the
    // two parts of the code: row 428 is 53 and 4, column 318 is 39 and 6, together 533946.
    std::snprintf(code, sizeof code, "%02d%02d%d%d", mesh_row / 8, mesh_column / 8, mesh_row % 8,
                  mesh_column % 8);
  }
  return code;
}

// Runs of consecutive indices (rows or columns) that lie in the same mesh: the first index and
// the mesh of each run.
struct IndexRun {
  int first = 0;
  int count = 0;
  int mesh = 0;
};
// Meshes 428, 428, 427 give the runs {0, 2, 428} and {2, 1, 427}. Indices move steadily south or
// east, so a mesh never comes back in a later run; a count of 0 gives no runs.
template <typename MeshOf>
std::vector<IndexRun> RunsOf(int count, MeshOf mesh_of) {
  std::vector<IndexRun> runs;
  for (int i = 0; i < count; ++i) {
    const int mesh = mesh_of(i);
    if (runs.empty() || runs.back().mesh != mesh) runs.push_back({i, 0, mesh});
    ++runs.back().count;
  }
  return runs;
}

}  // namespace

bool SplitFgdInput(const std::vector<std::string>& paths, const FgdRequest& request,
                   int code_digits, bool shared_edges, FgdSplit* split, UserMessage* failure,
                   FgdFailure* kind) {
  fgd::MosaicOptions options = MosaicOptionsOf(request);
  auto inputs = std::make_shared<fgd::DemInputs>();
  fgd::FailureKind failure_kind = fgd::FailureKind::kRefused;
  if (!fgd::FindDemInputs(paths, inputs.get(), failure, &failure_kind, options.stop_requested)) {
    *kind = KindOf(failure_kind);
    return false;
  }
  *split = FgdSplit{};
  for (const fgd::FoundDem& dem : inputs->dems) {
    if (split->input_files.empty() || split->input_files.back() != dem.location.file)
      split->input_files.push_back(dem.location.file);
  }
  // The whole grid as one export lays it out, without the refusal of a sparse rectangle: each
  // output is one mesh, however far apart the meshes lie. A box of the whole extent (or the one
  // asked for) lays it out alike.
  const auto degrees = [](std::int64_t units) {
    return static_cast<double>(units) / fgd::kUnitsPerDegree;
  };
  if (!options.bbox && !inputs->dems.empty()) {
    // Starts inside out, so that the first document replaces the limits. Each side is then widened
    // by one unit, which keeps points on the outer edge from being lost to rounding.
    fgd::LatLonBox extent{90, 180, -90, 0};
    for (const fgd::FoundDem& dem : inputs->dems) {
      const fgd::MeshBounds& b = dem.header.bounds;
      extent.lat1 = std::min(extent.lat1, degrees(b.south - 1));
      extent.lon1 = std::min(extent.lon1, degrees(b.west - 1));
      extent.lat2 = std::max(extent.lat2, degrees(b.north + 1));
      extent.lon2 = std::max(extent.lon2, degrees(b.east + 1));
    }
    options.bbox = extent;
  }
  // The documents are copied into this mosaic, not moved, because the loops below choose from them
  // for each part.
  std::unique_ptr<fgd::DemMosaic> whole = fgd::DemMosaic::Create(*inputs, options, failure);
  if (whole == nullptr) {
    *kind = FgdFailure::kRefused;
    return false;
  }
  const grid::GridGeometry g = whole->geometry();
  split->whole = g;
  // Parts open at every lattice point whatever the request's step, while their windows count rows
  // and columns of the stepped grid. The resolution is fixed for all, as a part might otherwise
  // settle on its own.
  fgd::MosaicOptions part_options = options;
  part_options.resolution_m = whole->resolution_m();
  part_options.step = 1;
  const double lattice = g.lat_step / std::max(1, options.step);
  const std::vector<IndexRun> row_runs =
      RunsOf(g.rows, [&](int r) { return MeshRowOf(g.north_lat - r * g.lat_step, code_digits); });
  const std::vector<IndexRun> column_runs = RunsOf(
      g.columns, [&](int c) { return MeshColumnOf(g.west_lon + c * g.lon_step, code_digits); });
  // A mesh of the level in units of the DEM headers' bounds.
  const std::int64_t mesh_height =
      code_digits == 4 ? fgd::kUnitsPerDegree * 2 / 3 : fgd::kUnitsPerDegree / 12;
  const std::int64_t mesh_width =
      code_digits == 4 ? fgd::kUnitsPerDegree : fgd::kUnitsPerDegree / 8;
  for (const IndexRun& row_run : row_runs) {
    for (const IndexRun& column_run : column_runs) {
      // Back from index to position: row 428 starts at 428 / 12 = 35.667 degrees north, column 318
      // at 100 + 318 / 8 = 139.75 degrees east.
      const std::int64_t south = row_run.mesh * mesh_height;
      const std::int64_t west = 100 * fgd::kUnitsPerDegree + column_run.mesh * mesh_width;
      const std::int64_t north = south + mesh_height, east = west + mesh_width;
      // Strict comparisons: a document that merely touches the mesh's edge does not reach it.
      // Without this test, gaps between distant meshes would each become an output with no data.
      const bool reached =
          std::any_of(inputs->dems.begin(), inputs->dems.end(), [&](const fgd::FoundDem& dem) {
            const fgd::MeshBounds& b = dem.header.bounds;
            return b.south < north && b.north > south && b.west < east && b.east > west;
          });
      if (!reached) continue;
      FgdPart part;
      part.mesh_code = MeshCodeAt(row_run.mesh, column_run.mesh, code_digits);
      part.window = {row_run.first, row_run.count, column_run.first, column_run.count};
      // If a mesh's rows are 0 to 99 of 200, its window grows to 101 rows and the southern
      // neighbour still starts at row 100, so both hold that row. The last row and column of the
      // grid have no neighbour to share with. This must come before the box is computed from the
      // window.
      if (shared_edges) {
        if (part.window.first_row + part.window.rows < g.rows) ++part.window.rows;
        if (part.window.first_column + part.window.columns < g.columns) ++part.window.columns;
      }
      // The box of the window's points, a quarter of the lattice around them, and the
      // documents near it (a seam's point may take its neighbour's points).
      const GridWindow& w = part.window;
      const double top = g.north_lat - w.first_row * g.lat_step;
      const double bottom = g.north_lat - (w.first_row + w.rows - 1) * g.lat_step;
      const double left = g.west_lon + w.first_column * g.lon_step;
      const double right = g.west_lon + (w.first_column + w.columns - 1) * g.lon_step;
      fgd::MosaicOptions boxed = part_options;
      boxed.bbox = fgd::LatLonBox{bottom - lattice / 4, left - lattice / 4, top + lattice / 4,
                                  right + lattice / 4};
      auto near = std::make_shared<fgd::DemInputs>();
      for (const fgd::FoundDem& dem : inputs->dems) {
        const fgd::MeshBounds& b = dem.header.bounds;
        if (degrees(b.north) >= bottom - lattice && degrees(b.south) <= top + lattice &&
            degrees(b.east) >= left - lattice && degrees(b.west) <= right + lattice) {
          near->dems.push_back(dem);
        }
      }
      // Nothing is decoded or laid out until open is called. The closure owns its document list
      // and options, so a part can outlive this call, and *near is copied into the mosaic, so open
      // can be called again. Its failure and kind are the later caller's, not those of the split.
      part.open = [near, boxed](std::string* layer, UserMessage* failure,
                                FgdFailure* kind) -> std::unique_ptr<grid::ElevationGridSource> {
        std::unique_ptr<fgd::DemMosaic> mosaic = fgd::DemMosaic::Create(*near, boxed, failure);
        if (mosaic == nullptr) {
          *kind = FgdFailure::kRefused;
          return nullptr;
        }
        const fgd::DemHeader& first = mosaic->meshes().front().header;
        *layer = first.TypeName() + "_" + first.mesh_code;
        return mosaic;
      };
      split->parts.push_back(std::move(part));
    }
  }
  return true;
}

// The cast is unchecked, so source must itself be a mosaic, as those from band openers and
// FgdPart::open also are. A wrapper around one, such as a window, must not be passed.
FgdFailure FgdSourceFailure(const grid::ElevationGridSource& source) {
  // OpenFgdSource's sources are mosaics.
  return KindOf(static_cast<const fgd::DemMosaic&>(source).failure_kind());
}

bool ListFgdMeshes(const std::vector<std::string>& paths, const FgdRequest& request,
                   FgdMeshListing* listing, UserMessage* failure) {
  const fgd::MosaicOptions options = MosaicOptionsOf(request);
  fgd::DemInputs inputs;
  // No failure kind is asked for, since the caller gets only the message. *listing keeps its old
  // content on any failure.
  if (!fgd::FindDemInputs(paths, &inputs, failure, nullptr, options.stop_requested)) return false;
  std::unique_ptr<fgd::DemMosaic> mosaic =
      fgd::DemMosaic::Create(std::move(inputs), options, failure);
  if (mosaic == nullptr) return false;
  *listing = FgdMeshListing{};
  // Taken from the mosaic rather than from the documents found, so ones it leaves out are not
  // listed.
  for (const fgd::FoundDem& dem : mosaic->meshes()) {
    const fgd::DemHeader& h = dem.header;
    listing->meshes.push_back(
        {h.mesh_code, h.TypeName(), h.dev_date, fgd::DatumName(h.datum), h.columns, h.rows});
  }
  listing->grid_columns = mosaic->geometry().columns;
  listing->grid_rows = mosaic->geometry().rows;
  listing->resolution_m = mosaic->resolution_m();
  const fgd::DemHeader& first = mosaic->meshes().front().header;
  listing->layer = first.TypeName() + "_" + first.mesh_code;
  return true;
}

// *kind is written on every call, after a success too, so it has meaning only when the text is
// empty.
std::string ListFgdInput(const std::vector<std::string>& paths, const FgdRequest& request,
                         UserMessage* failure, FgdFailure* kind) {
  fgd::FailureKind failure_kind = fgd::FailureKind::kRefused;
  std::string text =
      Cp932ToUtf8(fgd::ListDemInputs(paths, MosaicOptionsOf(request), failure, &failure_kind));
  *kind = KindOf(failure_kind);
  return text;
}

#else

// Any request is an error in this build, even one with default values, so a caller that checks
// first stops there.
std::string CheckFgdRequest(const FgdRequest&) { return "FGD DEM input is not in this build"; }
std::unique_ptr<grid::ElevationGridSource> OpenFgdSource(const std::vector<std::string>&,
                                                         const FgdRequest&, std::string*,
                                                         std::vector<std::string>*,
                                                         UserMessage* failure, FgdFailure* kind,
                                                         RowBandOpener*) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  *kind = FgdFailure::kRefused;
  return nullptr;
}
// OpenFgdSource yields no source in this build, so the answer is just the one its refusal gives.
FgdFailure FgdSourceFailure(const grid::ElevationGridSource&) { return FgdFailure::kRefused; }
bool SplitFgdInput(const std::vector<std::string>&, const FgdRequest&, int, bool, FgdSplit*,
                   UserMessage* failure, FgdFailure* kind) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  *kind = FgdFailure::kRefused;
  return false;
}
bool ListFgdMeshes(const std::vector<std::string>&, const FgdRequest&, FgdMeshListing*,
                   UserMessage* failure) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  return false;
}
std::string ListFgdInput(const std::vector<std::string>&, const FgdRequest&, UserMessage* failure,
                         FgdFailure* kind) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  *kind = FgdFailure::kRefused;
  return {};
}

#endif

}  // namespace tolven::convert
