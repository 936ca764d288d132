#include "geo/georeference.h"

#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace tolven::geo {
namespace {

// PROJ reports through its context; these wrappers free what it hands out.
struct ContextDeleter {
  void operator()(PJ_CONTEXT* context) const { proj_context_destroy(context); }
};
struct PjDeleter {
  void operator()(PJ* pj) const { proj_destroy(pj); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

ContextPtr NewContext() {
  ContextPtr context(proj_context_create());
  if (context) {
    proj_context_set_enable_network(context.get(), 0);  // only what is installed counts
    proj_log_level(context.get(), PJ_LOG_NONE);
  }
  return context;
}

std::string ErrorText(PJ_CONTEXT* context, const std::string& what) {
  const int code = proj_context_errno(context);
  std::string text = what;
  if (code != 0) text += ": " + std::string(proj_context_errno_string(context, code));
  return text;
}

std::string EpsgText(int code) { return "EPSG:" + std::to_string(code); }

int GeographicCodeOf(grid::Datum datum) {
  switch (datum) {
    case grid::Datum::kTokyo:
      return 4301;
    case grid::Datum::kJgd2000:
      return 4612;
    case grid::Datum::kJgd2011:
      return 6668;
    case grid::Datum::kJgd2024:
      return 6668;  // not in this PROJ; JGD2011 is its nearest
  }
  return 4301;
}

// The longitude of the natural origin of a projected CRS, in degrees; NaN when unknown.
double CentralMeridian(PJ_CONTEXT* context, PJ* crs) {
  PjPtr conversion(proj_crs_get_coordoperation(context, crs));
  if (!conversion) return NAN;
  const int index =
      proj_coordoperation_get_param_index(context, conversion.get(), "Longitude of natural origin");
  if (index < 0) return NAN;
  double value = NAN, unit_factor = 1.0;
  if (!proj_coordoperation_get_param(context, conversion.get(), index, nullptr, nullptr, nullptr,
                                     &value, nullptr, &unit_factor, nullptr, nullptr, nullptr,
                                     nullptr)) {
    return NAN;
  }
  return value * unit_factor * 180.0 / M_PI;  // the factor converts to radians
}

}  // namespace

struct Georeference::Proj {
  ContextPtr context;
  PjPtr operation;
};

int ParseZoneCode(std::string_view text) {
  if (text.size() > 5 && (text.substr(0, 5) == "EPSG:" || text.substr(0, 5) == "epsg:")) {
    text.remove_prefix(5);
  }
  if (text.empty() || text.size() > 5) return 0;
  int code = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  const bool tokyo = code >= kFirstTokyoZone && code <= kLastTokyoZone;
  const bool jgd2011 = code >= kFirstJgd2011Zone && code <= kLastJgd2011Zone;
  return tokyo || jgd2011 ? code : 0;
}

int TokyoZoneContaining(double lat, double lon, std::string* error) {
  ContextPtr context = NewContext();
  if (!context) {
    *error = "PROJ cannot start";
    return 0;
  }
  int best = 0;
  double best_distance = 1e9;
  for (int code = kFirstTokyoZone; code <= kLastTokyoZone; ++code) {
    PjPtr crs(proj_create(context.get(), EpsgText(code).c_str()));
    if (!crs) {
      *error = ErrorText(context.get(), "PROJ does not know " + EpsgText(code) +
                                            " (is proj-data with its proj.db installed?)");
      return 0;
    }
    double west = 0, south = 0, east = 0, north = 0;
    if (!proj_get_area_of_use(context.get(), crs.get(), &west, &south, &east, &north, nullptr)) {
      continue;
    }
    if (lat < south || lat > north || lon < west || lon > east) continue;
    const double distance = std::fabs(CentralMeridian(context.get(), crs.get()) - lon);
    if (distance < best_distance) {
      best_distance = distance;
      best = code;
    }
  }
  if (best == 0) *error = "no Japan Plane Rectangular zone holds the grid's centre";
  return best;
}

std::unique_ptr<Georeference> Georeference::Create(const grid::GridGeometry& geometry,
                                                   int epsg_code, std::string* error) {
  const double south = geometry.north_lat - (geometry.rows - 1) * geometry.lat_step;
  const double east = geometry.west_lon + (geometry.columns - 1) * geometry.lon_step;
  if (epsg_code == 0) {
    epsg_code = TokyoZoneContaining(0.5 * (geometry.north_lat + south),
                                    0.5 * (geometry.west_lon + east), error);
    if (epsg_code == 0) return nullptr;
  }
  std::unique_ptr<Georeference> result(new Georeference);
  result->proj_ = std::make_unique<Proj>();
  result->proj_->context = NewContext();
  PJ_CONTEXT* context = result->proj_->context.get();
  if (context == nullptr) {
    *error = "PROJ cannot start";
    return nullptr;
  }
  const int source_code = GeographicCodeOf(geometry.datum);
  PjPtr source(proj_create(context, EpsgText(source_code).c_str()));
  PjPtr target(proj_create(context, EpsgText(epsg_code).c_str()));
  if (!source || !target) {
    *error = ErrorText(context, "PROJ does not know " + EpsgText(source ? epsg_code : source_code) +
                                    " (is proj-data with its proj.db installed?)");
    return nullptr;
  }
  // The transformations valid over the grid whose data is on this machine, best first.
  PJ_OPERATION_FACTORY_CONTEXT* factory = proj_create_operation_factory_context(context, nullptr);
  proj_operation_factory_context_set_area_of_interest(context, factory, geometry.west_lon, south,
                                                      east, geometry.north_lat);
  proj_operation_factory_context_set_grid_availability_use(
      context, factory, PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
  PJ_OBJ_LIST* operations = proj_create_operations(context, source.get(), target.get(), factory);
  proj_operation_factory_context_destroy(factory);
  PjPtr chosen;
  if (operations != nullptr) {
    for (int i = 0; i < proj_list_get_count(operations) && !chosen; ++i) {
      PjPtr candidate(proj_list_get(context, operations, i));
      if (candidate && !proj_coordoperation_has_ballpark_transformation(context, candidate.get())) {
        chosen = std::move(candidate);
      }
    }
    proj_list_destroy(operations);
  }
  if (!chosen) {
    *error = "PROJ has no transformation from " + EpsgText(source_code) + " to " +
             EpsgText(epsg_code) + " with the data installed here";
    return nullptr;
  }
  result->operation_name_ = proj_get_name(chosen.get()) ? proj_get_name(chosen.get()) : "";
  result->accuracy_ = proj_coordoperation_get_accuracy(context, chosen.get());
  if (const char* definition = proj_as_proj_string(context, chosen.get(), PJ_PROJ_5, nullptr)) {
    result->proj_definition_ = definition;
  }
  result->crs_name_ = proj_get_name(target.get()) ? proj_get_name(target.get()) : "";
  result->epsg_code_ = epsg_code;
  result->changes_datum_ = epsg_code >= kFirstJgd2011Zone && epsg_code <= kLastJgd2011Zone &&
                           geometry.datum == grid::Datum::kTokyo;
  // Longitude, latitude in; east, north out, whatever the axis order of the two CRSs.
  result->proj_->operation.reset(proj_normalize_for_visualization(context, chosen.get()));
  if (!result->proj_->operation) {
    *error = ErrorText(context, "PROJ cannot use " + result->operation_name_);
    return nullptr;
  }
  return result;
}

Georeference::~Georeference() = default;

bool Georeference::Project(std::span<double> lat_to_east, std::span<double> lon_to_north) const {
  const std::size_t count = lat_to_east.size();
  // PROJ takes x (longitude) then y (latitude): pass the spans swapped and swap back.
  const std::size_t done =
      proj_trans_generic(proj_->operation.get(), PJ_FWD, lon_to_north.data(), sizeof(double), count,
                         lat_to_east.data(), sizeof(double), count, nullptr, 0, 0, nullptr, 0, 0);
  if (done != count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    std::swap(lat_to_east[i], lon_to_north[i]);
    if (!std::isfinite(lat_to_east[i]) || !std::isfinite(lon_to_north[i])) return false;
  }
  return true;
}

PlanePoint Georeference::Project(double lat, double lon) const {
  double a = lat, b = lon;
  Project(std::span<double>(&a, 1), std::span<double>(&b, 1));
  return {a, b};
}

}  // namespace tolven::geo
