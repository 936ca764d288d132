#include "geo/georeference.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "geo/proj_library.h"
#include "geo/transverse_mercator.h"

namespace tolven::geo {
namespace {

// PROJ reports through its context; these wrappers free what it hands out.
struct ContextDeleter {
  const ProjLibrary* proj;
  void operator()(PJ_CONTEXT* context) const { proj->proj_context_destroy(context); }
};
struct PjDeleter {
  const ProjLibrary* proj;
  void operator()(PJ* pj) const { proj->proj_destroy(pj); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

ContextPtr NewContext(const ProjLibrary& proj) {
  ContextPtr context(proj.proj_context_create(), ContextDeleter{&proj});
  if (context) {
    proj.proj_context_set_enable_network(context.get(), 0);  // only what is installed counts
    proj.proj_log_level(context.get(), PJ_LOG_NONE);
  }
  return context;
}

std::string ErrorText(const ProjLibrary& proj, PJ_CONTEXT* context, const std::string& what) {
  const int code = proj.proj_context_errno(context);
  std::string text = what;
  if (code != 0) text += ": " + std::string(proj.proj_context_errno_string(context, code));
  return text;
}

// PROJ's functions, or null with *error saying what needed them and why they are missing; sets
// *library_missing then (when given).
const ProjLibrary* NeedProj(const std::string& what, std::string* error, bool* library_missing) {
  std::string reason;
  const ProjLibrary* proj = LoadProj(&reason);
  if (proj == nullptr) {
    *error = what + " needs PROJ (" + ProjPackage() + "), which cannot be loaded: " + reason;
    if (library_missing != nullptr) *library_missing = true;
  }
  return proj;
}

// Where PROJ's database should be, for a message saying that PROJ cannot read it.
#ifdef _WIN32
constexpr const char* kProjDbHint = " (is proj.db beside the program?)";
#else
constexpr const char* kProjDbHint = " (is proj-data with its proj.db installed?)";
#endif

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
double CentralMeridian(const ProjLibrary& proj, PJ_CONTEXT* context, PJ* crs) {
  PjPtr conversion(proj.proj_crs_get_coordoperation(context, crs), PjDeleter{&proj});
  if (!conversion) return NAN;
  const int index = proj.proj_coordoperation_get_param_index(context, conversion.get(),
                                                             "Longitude of natural origin");
  if (index < 0) return NAN;
  double value = NAN, unit_factor = 1.0;
  if (!proj.proj_coordoperation_get_param(context, conversion.get(), index, nullptr, nullptr,
                                          nullptr, &value, nullptr, &unit_factor, nullptr, nullptr,
                                          nullptr, nullptr)) {
    return NAN;
  }
  return value * unit_factor * 180.0 / M_PI;  // the factor converts to radians
}

}  // namespace

struct Georeference::Proj {
  const ProjLibrary* library = nullptr;
  ContextPtr context{nullptr, {}};
  PjPtr operation{nullptr, {}};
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

namespace {

// The 19 zones as EPSG defines them (the same on both datums): transverse Mercator, scale 0.9999,
// no false easting or northing, latitude of origin lat_0 and central meridian lon_0 written as
// PROJ writes them, and the area of use (degrees). The unit tests hold every entry to PROJ's
// database: the same names, areas and PROJ pipeline, and so the same numbers.
struct ZoneEntry {
  const char* numeral;
  const char* lat_0;
  const char* lon_0;
  int lon_degrees, lon_minutes;  // the central meridian
  double west, south, east, north;
};
constexpr ZoneEntry kZones[] = {
    {"I", "33", "129.5", 129, 30, 128.17, 26.96, 130.46, 34.74},
    {"II", "33", "131", 131, 0, 129.76, 30.18, 132.05, 33.99},
    {"III", "36", "132.166666666667", 132, 10, 130.81, 33.72, 133.49, 36.38},
    {"IV", "33", "133.5", 133, 30, 131.95, 32.69, 134.81, 34.45},
    {"V", "36", "134.333333333333", 134, 20, 133.13, 34.13, 135.47, 35.71},
    {"VI", "36", "136", 136, 0, 134.86, 33.4, 136.99, 36.33},
    {"VII", "36", "137.166666666667", 137, 10, 136.22, 34.51, 137.84, 37.58},
    {"VIII", "36", "138.5", 138, 30, 137.32, 34.54, 139.91, 38.58},
    {"IX", "36", "139.833333333333", 139, 50, 138.4, 29.31, 141.11, 37.98},
    {"X", "40", "140.833333333333", 140, 50, 139.49, 37.73, 142.14, 41.58},
    {"XI", "44", "140.25", 140, 15, 139.34, 41.34, 141.46, 43.42},
    {"XII", "44", "142.25", 142, 15, 140.89, 42.15, 143.61, 45.54},
    {"XIII", "44", "144.25", 144, 15, 142.61, 41.87, 145.87, 44.4},
    {"XIV", "26", "142", 142, 0, 141.2, 24.67, 142.33, 27.8},
    {"XV", "26", "127.5", 127, 30, 126.63, 26.02, 128.4, 26.91},
    {"XVI", "26", "124", 124, 0, 122.83, 23.98, 125.51, 24.94},
    {"XVII", "26", "131", 131, 0, 131.12, 24.4, 131.38, 26.01},
    {"XVIII", "20", "136", 136, 0, 136.02, 20.37, 136.16, 20.48},
    {"XIX", "26", "154", 154, 0, 153.91, 24.22, 154.05, 24.35},
};
static_assert(std::size(kZones) == kLastTokyoZone - kFirstTokyoZone + 1);

// The table entry of a zone on either datum.
const ZoneEntry& ZoneOf(int epsg_code) {
  const bool tokyo = epsg_code >= kFirstTokyoZone && epsg_code <= kLastTokyoZone;
  return kZones[epsg_code - (tokyo ? kFirstTokyoZone : kFirstJgd2011Zone)];
}

// Among zones whose area holds the point, the one whose central meridian is nearest; 0 if none.
// area(i, ...) gives zone i's area and central meridian, false when it has none.
template <typename Area>
int NearestZone(double lat, double lon, Area area) {
  int best = 0;
  double best_distance = 1e9;
  for (int code = kFirstTokyoZone; code <= kLastTokyoZone; ++code) {
    double west = 0, south = 0, east = 0, north = 0, meridian = 0;
    if (!area(code, &west, &south, &east, &north, &meridian)) return -1;
    if (lat < south || lat > north || lon < west || lon > east) continue;
    const double distance = std::fabs(meridian - lon);
    if (distance < best_distance) {
      best_distance = distance;
      best = code;
    }
  }
  return best;
}

}  // namespace

namespace {

int ZoneContaining(double lat, double lon, std::string* error, ZoneLookup lookup,
                   bool* library_missing) {
  int best = 0;
  if (lookup == ZoneLookup::kBuiltIn) {
    best = NearestZone(
        lat, lon,
        [](int code, double* west, double* south, double* east, double* north, double* meridian) {
          const ZoneEntry& zone = ZoneOf(code);
          *west = zone.west;
          *south = zone.south;
          *east = zone.east;
          *north = zone.north;
          *meridian = zone.lon_degrees + zone.lon_minutes / 60.0;
          return true;
        });
  } else {
    const ProjLibrary* proj =
        NeedProj("reading the zones from PROJ's database", error, library_missing);
    if (proj == nullptr) return 0;
    ContextPtr context = NewContext(*proj);
    if (!context) {
      *error = "PROJ cannot start";
      return 0;
    }
    best = NearestZone(
        lat, lon,
        [&](int code, double* west, double* south, double* east, double* north, double* meridian) {
          PjPtr crs(proj->proj_create(context.get(), EpsgText(code).c_str()), PjDeleter{proj});
          if (!crs) {
            *error = ErrorText(*proj, context.get(),
                               "PROJ does not know " + EpsgText(code) + kProjDbHint);
            return false;
          }
          if (!proj->proj_get_area_of_use(context.get(), crs.get(), west, south, east, north,
                                          nullptr)) {
            *west = INFINITY;  // an area that holds no point
            *east = -INFINITY;
          }
          *meridian = CentralMeridian(*proj, context.get(), crs.get());
          return true;
        });
    if (best < 0) return 0;
  }
  if (best == 0) *error = "no Japan Plane Rectangular zone holds the grid's centre";
  return best;
}

// A number as PROJ reads the zones' texts (a decimal number of degrees).
double Degrees(const char* text) {
  double value = 0.0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

}  // namespace

namespace {

// The zone that holds the grid's centre.
int ZoneOfCentre(const grid::GridGeometry& geometry, std::string* error, ZoneLookup lookup,
                 bool* library_missing) {
  return ZoneContaining(0.5 * (geometry.north_lat + geometry.south_lat()),
                        0.5 * (geometry.west_lon + geometry.east_lon()), error, lookup,
                        library_missing);
}

}  // namespace

int TokyoZoneContaining(double lat, double lon, std::string* error, ZoneLookup lookup) {
  return ZoneContaining(lat, lon, error, lookup, nullptr);
}

int TokyoZoneOfCentre(const grid::GridGeometry& geometry, std::string* error, ZoneLookup lookup) {
  return ZoneOfCentre(geometry, error, lookup, nullptr);
}

std::unique_ptr<Georeference> Georeference::Create(const grid::GridGeometry& geometry,
                                                   int epsg_code, std::string* error,
                                                   ZoneLookup lookup, bool* library_missing) {
  if (library_missing != nullptr) *library_missing = false;
  if (epsg_code == 0) {
    epsg_code = ZoneOfCentre(geometry, error, lookup, library_missing);
    if (epsg_code == 0) return nullptr;
  }
  std::unique_ptr<Georeference> result(new Georeference);
  const int source_code = GeographicCodeOf(geometry.datum);
  const bool tokyo_zone = epsg_code >= kFirstTokyoZone && epsg_code <= kLastTokyoZone;
  if (lookup == ZoneLookup::kBuiltIn && source_code == (tokyo_zone ? 4301 : 6668)) {
    // The zone on the grid's own datum: a transverse Mercator projection alone, of our own. The
    // pipeline is the one PROJ's database gives for the zone, written down for the output.
    const ZoneEntry& zone = ZoneOf(epsg_code);
    result->series_ = std::make_unique<const TransverseMercator>(
        tokyo_zone ? kBessel1841 : kGrs80, Degrees(zone.lat_0), Degrees(zone.lon_0), 0.9999);
    result->proj_definition_ =
        std::string("+proj=pipeline +step +proj=axisswap +order=2,1 ") +
        "+step +proj=unitconvert +xy_in=deg +xy_out=rad " +
        "+step +proj=tmerc +lat_0=" + zone.lat_0 + " +lon_0=" + zone.lon_0 +
        " +k=0.9999 +x_0=0 +y_0=0 +ellps=" + (tokyo_zone ? "bessel" : "GRS80") +
        " +step +proj=axisswap +order=2,1";
    result->operation_name_ = std::string("Japan Plane Rectangular CS zone ") + zone.numeral;
    result->crs_name_ = std::string(tokyo_zone ? "Tokyo" : "JGD2011") +
                        " / Japan Plane Rectangular CS " + zone.numeral;
    result->epsg_code_ = epsg_code;
    return result;
  }
  const std::string needed =
      lookup == ZoneLookup::kDatabase && source_code == (tokyo_zone ? 4301 : 6668)
          ? "reading " + EpsgText(epsg_code) + " from PROJ's database"
          : "the change from " +
                std::string(geometry.datum == grid::Datum::kTokyo
                                ? "the Tokyo datum"
                                : grid::DatumName(geometry.datum)) +
                " to " + EpsgText(epsg_code);
  const ProjLibrary* proj = NeedProj(needed, error, library_missing);
  if (proj == nullptr) return nullptr;
  result->proj_ = std::make_unique<Proj>();
  result->proj_->library = proj;
  result->proj_->context = NewContext(*proj);
  PJ_CONTEXT* context = result->proj_->context.get();
  if (context == nullptr) {
    *error = "PROJ cannot start";
    return nullptr;
  }
  const PjDeleter deleter{proj};
  PjPtr source(proj->proj_create(context, EpsgText(source_code).c_str()), deleter);
  PjPtr target(proj->proj_create(context, EpsgText(epsg_code).c_str()), deleter);
  if (!source || !target) {
    *error =
        ErrorText(*proj, context,
                  "PROJ does not know " + EpsgText(source ? epsg_code : source_code) + kProjDbHint);
    return nullptr;
  }
  // The transformations valid over the grid whose data is on this machine, best first.
  PJ_OPERATION_FACTORY_CONTEXT* factory =
      proj->proj_create_operation_factory_context(context, nullptr);
  proj->proj_operation_factory_context_set_area_of_interest(
      context, factory, geometry.west_lon, geometry.south_lat(), geometry.east_lon(),
      geometry.north_lat);
  proj->proj_operation_factory_context_set_grid_availability_use(
      context, factory, PROJ_GRID_AVAILABILITY_DISCARD_OPERATION_IF_MISSING_GRID);
  PJ_OBJ_LIST* operations =
      proj->proj_create_operations(context, source.get(), target.get(), factory);
  proj->proj_operation_factory_context_destroy(factory);
  PjPtr chosen(nullptr, deleter);
  if (operations != nullptr) {
    for (int i = 0; i < proj->proj_list_get_count(operations) && !chosen; ++i) {
      PjPtr candidate(proj->proj_list_get(context, operations, i), deleter);
      if (candidate &&
          !proj->proj_coordoperation_has_ballpark_transformation(context, candidate.get())) {
        chosen = std::move(candidate);
      }
    }
    proj->proj_list_destroy(operations);
  }
  if (!chosen) {
    *error = "PROJ has no transformation from " + EpsgText(source_code) + " to " +
             EpsgText(epsg_code) + " with the data installed here";
    return nullptr;
  }
  const char* operation_name = proj->proj_get_name(chosen.get());
  result->operation_name_ = operation_name ? operation_name : "";
  result->accuracy_ = proj->proj_coordoperation_get_accuracy(context, chosen.get());
  if (const char* definition =
          proj->proj_as_proj_string(context, chosen.get(), PJ_PROJ_5, nullptr)) {
    result->proj_definition_ = definition;
  }
  const char* crs_name = proj->proj_get_name(target.get());
  result->crs_name_ = crs_name ? crs_name : "";
  result->epsg_code_ = epsg_code;
  result->changes_datum_ = epsg_code >= kFirstJgd2011Zone && epsg_code <= kLastJgd2011Zone &&
                           geometry.datum == grid::Datum::kTokyo;
  // Longitude, latitude in; east, north out, whatever the axis order of the two CRSs.
  result->proj_->operation =
      PjPtr(proj->proj_normalize_for_visualization(context, chosen.get()), deleter);
  if (!result->proj_->operation) {
    *error = ErrorText(*proj, context, "PROJ cannot use " + result->operation_name_);
    return nullptr;
  }
  return result;
}

Georeference::Georeference() = default;
Georeference::~Georeference() = default;

bool Georeference::Project(std::span<double> lat_to_east, std::span<double> lon_to_north) const {
  const std::size_t count = lat_to_east.size();
  if (series_ != nullptr) {
    series_->Forward(lat_to_east, lon_to_north);
  } else {
    // PROJ takes x (longitude) then y (latitude): pass the spans swapped and swap back.
    const std::size_t done = proj_->library->proj_trans_generic(
        proj_->operation.get(), PJ_FWD, lon_to_north.data(), sizeof(double), count,
        lat_to_east.data(), sizeof(double), count, nullptr, 0, 0, nullptr, 0, 0);
    if (done != count) return false;
    for (std::size_t i = 0; i < count; ++i) std::swap(lat_to_east[i], lon_to_north[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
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
