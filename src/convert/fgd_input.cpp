#include "convert/fgd_input.h"

#ifdef TOLVEN_WITH_FGD
#include "fgd/dem_inputs.h"
#include "fgd/dem_mosaic.h"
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
  options.stop_requested = platform::InterruptRequested;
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
                                                         UserMessage* failure, FgdFailure* kind) {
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
  std::unique_ptr<fgd::DemMosaic> mosaic =
      fgd::DemMosaic::Create(std::move(inputs), options, failure);
  if (mosaic == nullptr) {
    *kind = FgdFailure::kRefused;
    return nullptr;
  }
  const fgd::DemHeader& first = mosaic->meshes().front().header;
  *layer = first.TypeName() + "_" + first.mesh_code;
  return mosaic;
}

FgdFailure FgdSourceFailure(const grid::ElevationGridSource& source) {
  // OpenFgdSource's sources are mosaics.
  return KindOf(static_cast<const fgd::DemMosaic&>(source).failure_kind());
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
                                                         UserMessage* failure, FgdFailure* kind) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  *kind = FgdFailure::kRefused;
  return nullptr;
}
FgdFailure FgdSourceFailure(const grid::ElevationGridSource&) { return FgdFailure::kRefused; }
std::string ListFgdInput(const std::vector<std::string>&, const FgdRequest&, UserMessage* failure,
                         FgdFailure* kind) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  *kind = FgdFailure::kRefused;
  return {};
}

#endif

}  // namespace tolven::convert
