#include "convert/fgd_input.h"

#include <algorithm>
#include <cmath>

#ifdef TOLVEN_WITH_FGD
#include "fgd/dem_inputs.h"
#include "fgd/dem_mosaic.h"
#include "fgd/mesh_code.h"
#include "output/export_threads.h"
#include "platform/interrupts.h"
#include "text/cp932.h"
#endif

namespace tolven::convert {

int JgdZoneLike(int tokyo_zone) { return tokyo_zone - 30161 + 6669; }

#ifdef TOLVEN_WITH_FGD

namespace {

fgd::MosaicOptions MosaicOptionsOf(const FgdRequest& request) {
  fgd::MosaicOptions options;
  options.resolution_m = request.resolution_m;
  if (!request.bbox.empty()) options.bbox = fgd::ParseLatLonBox(request.bbox);
  options.step = request.step;
  options.sea_height = request.sea_height;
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
  return FgdFailure::kFailed;
}

// Parts of whole's grid as mosaics of their own: the meshes the part reaches, boxed to its points
// (a quarter of the lattice's spacing around their centres, so the box takes exactly those) at
// whole's resolution. A part whose grid is not the same points is not opened.
RowBandOpener BandOpenerOf(std::shared_ptr<const fgd::DemInputs> inputs,
                           const fgd::DemMosaic& whole, const fgd::MosaicOptions& options) {
  const grid::GridGeometry g = whole.geometry();
  fgd::MosaicOptions base = options;
  base.resolution_m = whole.resolution_m();
  return [inputs = std::move(inputs), g,
          base](const preview::GridPart& part) -> std::unique_ptr<grid::ElevationGridSource> {
    if (part.rows < 1 || part.first_row < 0 || part.first_row + part.rows > g.rows ||
        part.columns < 1 || part.first_column < 0 || part.first_column + part.columns > g.columns) {
      return nullptr;
    }
    const double lattice = g.lat_step / std::max(1, base.step);
    const double margin = lattice / 4;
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
    if (mosaic == nullptr) return nullptr;
    const grid::GridGeometry& b = mosaic->geometry();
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

std::string CheckFgdRequest(const FgdRequest& request) {
  if (!request.bbox.empty() && !fgd::ParseLatLonBox(request.bbox)) {
    return "--bbox must be LAT1,LON1,LAT2,LON2 in decimal degrees, not '" + request.bbox + "'";
  }
  return "";
}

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
  for (const fgd::FoundDem& dem : inputs.dems) {
    if (input_files->empty() || input_files->back() != dem.location.file) {
      input_files->push_back(dem.location.file);
    }
  }
  std::shared_ptr<const fgd::DemInputs> kept;
  if (bands != nullptr) kept = std::make_shared<const fgd::DemInputs>(inputs);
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

FgdFailure FgdSourceFailure(const grid::ElevationGridSource& source) {
  // OpenFgdSource's sources are mosaics.
  return KindOf(static_cast<const fgd::DemMosaic&>(source).failure_kind());
}

bool ListFgdMeshes(const std::vector<std::string>& paths, const FgdRequest& request,
                   FgdMeshListing* listing, UserMessage* failure) {
  const fgd::MosaicOptions options = MosaicOptionsOf(request);
  fgd::DemInputs inputs;
  if (!fgd::FindDemInputs(paths, &inputs, failure, nullptr, options.stop_requested)) return false;
  std::unique_ptr<fgd::DemMosaic> mosaic =
      fgd::DemMosaic::Create(std::move(inputs), options, failure);
  if (mosaic == nullptr) return false;
  *listing = FgdMeshListing{};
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

std::string ListFgdInput(const std::vector<std::string>& paths, const FgdRequest& request,
                         UserMessage* failure, FgdFailure* kind) {
  fgd::FailureKind failure_kind = fgd::FailureKind::kRefused;
  std::string text =
      Cp932ToUtf8(fgd::ListDemInputs(paths, MosaicOptionsOf(request), failure, &failure_kind));
  *kind = KindOf(failure_kind);
  return text;
}

#else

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
FgdFailure FgdSourceFailure(const grid::ElevationGridSource&) { return FgdFailure::kRefused; }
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
