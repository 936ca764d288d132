/*
 * Checks the FGD DEM options, opens the named DEM files as one elevation grid, and lists them as
 * text for the command line. Opening and listing turn the request into mosaic options through the
 * same helper, so both see the same box, step and resolution. CheckFgdRequest has to accept the
 * request first, because the other two do not test the box text themselves. Without
 * TOLVEN_WITH_FGD these three functions refuse with one fixed message.
 */
#include "cli/fgd_input.h"

#ifdef TOLVEN_WITH_FGD
#include "fgd/dem_inputs.h"
#include "fgd/dem_mosaic.h"
#include "text/cp932.h"
#endif

namespace tolven::cli {

// Keeps the zone's place in its series: 30161 gives 6669, and 30169 gives 30169 - 30161 + 6669 =
// 6677. The argument's range is not checked.
int JgdZoneLike(int tokyo_zone) { return tokyo_zone - 30161 + 6669; }

#ifdef TOLVEN_WITH_FGD

namespace {

fgd::MosaicOptions MosaicOptionsOf(const FgdRequest& request) {
  fgd::MosaicOptions options;
  options.resolution_m = request.resolution_m;
  if (!request.bbox.empty()) options.bbox = fgd::ParseLatLonBox(request.bbox);
  options.step = request.step;
  options.sea_height = request.sea_height;
  return options;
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
                                                         UserMessage* failure) {
  fgd::DemInputs inputs;
  if (!fgd::FindDemInputs(paths, &inputs, failure)) return nullptr;
  input_files->clear();
  for (const fgd::FoundDem& dem : inputs.dems) {
    // Compares with the last entry only, so DEMs that follow each other from one file give one
    // entry. The list is built before the move below hands the inputs over; if Create then fails,
    // input_files stays filled.
    if (input_files->empty() || input_files->back() != dem.location.file) {
      input_files->push_back(dem.location.file);
    }
  }
  std::unique_ptr<fgd::DemMosaic> mosaic =
      fgd::DemMosaic::Create(std::move(inputs), MosaicOptionsOf(request), failure);
  if (mosaic == nullptr) return nullptr;
  // The layer takes its name from the first mesh alone, however many the mosaic joins.
  const fgd::DemHeader& first = mosaic->meshes().front().header;
  *layer = first.TypeName() + "_" + first.mesh_code;
  return mosaic;
}

std::string ListFgdInput(const std::vector<std::string>& paths, const FgdRequest& request,
                         UserMessage* failure) {
  return Cp932ToUtf8(fgd::ListDemInputs(paths, MosaicOptionsOf(request), failure));
}

#else

std::string CheckFgdRequest(const FgdRequest&) { return "FGD DEM input is not in this build"; }
std::unique_ptr<grid::ElevationGridSource> OpenFgdSource(const std::vector<std::string>&,
                                                         const FgdRequest&, std::string*,
                                                         std::vector<std::string>*,
                                                         UserMessage* failure) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  return nullptr;
}
std::string ListFgdInput(const std::vector<std::string>&, const FgdRequest&, UserMessage* failure) {
  *failure = UserMessage{"FGD DEM input is not in this build", {}, {}};
  return {};
}

#endif

}  // namespace tolven::cli
