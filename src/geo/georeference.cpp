#include "geo/georeference.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "geo/datum_grid.h"
#include "geo/proj_library.h"
#include "geo/transverse_mercator.h"
#include "platform/portable_math.h"
#include "text/message_catalog.h"
#include "text/message_pattern.h"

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
    *error = FillHoles(N_("%s needs PROJ (%s), which cannot be loaded: %s"),
                       {what, ProjPackage(), reason});
    if (library_missing != nullptr) *library_missing = true;
  }
  return proj;
}

// PROJ not knowing a code, with where its database should be.
#ifdef _WIN32
constexpr const char* kProjNotKnown = N_("PROJ does not know %s (is proj.db beside the program?)");
#else
constexpr const char* kProjNotKnown =
    N_("PROJ does not know %s (is proj-data with its proj.db installed?)");
#endif

std::string EpsgText(int code) { return "EPSG:" + std::to_string(code); }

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
  const bool jgd2000 = code >= kFirstJgd2000Zone && code <= kLastJgd2000Zone;
  const bool jgd2011 = code >= kFirstJgd2011Zone && code <= kLastJgd2011Zone;
  return tokyo || jgd2000 || jgd2011 ? code : 0;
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

// The datums in the order GSI's grids change them: Tokyo to JGD2000 (TKY2JGD.par), JGD2000 to
// JGD2011 (PatchJGD).
enum DatumLevel { kTokyoLevel = 0, kJgd2000Level = 1, kJgd2011Level = 2 };
constexpr const char* kLevelNames[] = {"Tokyo", "JGD2000", "JGD2011"};
constexpr const char* kLevelText[] = {N_("Tokyo datum"), "JGD2000", "JGD2011"};  // in sentences

int LevelOfZone(int epsg_code) {
  if (epsg_code >= kFirstTokyoZone && epsg_code <= kLastTokyoZone) return kTokyoLevel;
  if (epsg_code >= kFirstJgd2000Zone && epsg_code <= kLastJgd2000Zone) return kJgd2000Level;
  return kJgd2011Level;
}

int LevelOf(grid::Datum datum) {
  switch (datum) {
    case grid::Datum::kTokyo:
      return kTokyoLevel;
    case grid::Datum::kJgd2000:
      return kJgd2000Level;
    case grid::Datum::kJgd2011:
    case grid::Datum::kJgd2024:  // read as JGD2011
      return kJgd2011Level;
  }
  return kTokyoLevel;
}

// The table entry of a zone on any of the datums.
const ZoneEntry& ZoneOf(int epsg_code) {
  constexpr int kFirst[] = {kFirstTokyoZone, kFirstJgd2000Zone, kFirstJgd2011Zone};
  return kZones[epsg_code - kFirst[LevelOfZone(epsg_code)]];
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
        NeedProj(N_("reading the zones from PROJ's database"), error, library_missing);
    if (proj == nullptr) return 0;
    ContextPtr context = NewContext(*proj);
    if (!context) {
      *error = N_("PROJ cannot start");
      return 0;
    }
    best = NearestZone(
        lat, lon,
        [&](int code, double* west, double* south, double* east, double* north, double* meridian) {
          PjPtr crs(proj->proj_create(context.get(), EpsgText(code).c_str()), PjDeleter{proj});
          if (!crs) {
            *error = ErrorText(*proj, context.get(), FillHoles(kProjNotKnown, {EpsgText(code)}));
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
  if (best == 0) *error = N_("no Japan Plane Rectangular zone holds the grid's centre");
  return best;
}

// A number as PROJ reads the zones' texts (a decimal number of degrees).
double Degrees(const char* text) {
  double value = 0.0;
  std::from_chars(text, text + std::strlen(text), value);
  return value;
}

// The ellipsoids PROJ's pipelines name between the three datums.
bool EllipsoidNamed(const std::string& name, Ellipsoid* ellipsoid) {
  if (name == "bessel") {
    *ellipsoid = kBessel1841;
  } else if (name == "GRS80") {
    *ellipsoid = kGrs80;
  } else if (name == "WGS84") {
    *ellipsoid = {6378137.0, 298.257223563};
  } else {
    return false;
  }
  return true;
}

// The zone's projection and the geocentric translations before it.
struct BuiltInSteps {
  std::vector<std::array<double, 3>> translations;
  std::vector<std::pair<Ellipsoid, Ellipsoid>> ellipsoids;  // of each translation: from, to
  Ellipsoid zone_ellipsoid{};
  double lat_0 = 0, lon_0 = 0, k = 0;
};

// Reads a pipeline of PROJ's (its PROJ string) that the program computes as PROJ does: latitude
// and longitude in degrees, any number of translations of geocentric coordinates (push, cart,
// helmert with only +x +y +z, inverse cart, pop), a transverse Mercator projection with no false
// easting or northing, axes swapped at both ends. False for any other pipeline (a grid shift, a
// rotation or scale, another projection), which PROJ then computes.
bool BuiltInPipeline(const std::string& definition, BuiltInSteps* steps) {
  // The steps, each a list of its +key=value words ("inv" for +inv).
  std::vector<std::vector<std::pair<std::string, std::string>>> parsed;
  std::size_t at = 0;
  bool pipeline = false;
  while (at < definition.size()) {
    const std::size_t end = std::min(definition.find(' ', at), definition.size());
    const std::string word = definition.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (word.size() < 2 || word[0] != '+') return false;
    if (word == "+proj=pipeline" && !pipeline && parsed.empty()) {
      pipeline = true;
      continue;
    }
    if (word == "+step") {
      parsed.emplace_back();
      continue;
    }
    if (parsed.empty()) return false;
    const std::size_t equals = word.find('=');
    parsed.back().emplace_back(
        word.substr(1, equals == std::string::npos ? std::string::npos : equals - 1),
        equals == std::string::npos ? "" : word.substr(equals + 1));
  }
  auto value = [](const auto& step, const std::string& key, std::string* out) {
    for (const auto& [k, v] : step) {
      if (k == key) {
        *out = v;
        return true;
      }
    }
    return false;
  };
  auto number = [](const std::string& text, double* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
  };
  auto is = [&](const auto& step,
                std::initializer_list<std::pair<const char*, const char*>> words) {
    if (step.size() != words.size()) return false;
    for (const auto& [k, v] : words) {
      std::string found;
      if (!value(step, k, &found) || found != v) return false;
    }
    return true;
  };
  if (!pipeline || parsed.size() < 4) return false;
  const std::size_t last = parsed.size() - 1;
  if (!is(parsed[0], {{"proj", "axisswap"}, {"order", "2,1"}}) ||
      !is(parsed[1], {{"proj", "unitconvert"}, {"xy_in", "deg"}, {"xy_out", "rad"}}) ||
      !is(parsed[last], {{"proj", "axisswap"}, {"order", "2,1"}})) {
    return false;
  }
  std::size_t i = 2;
  while (i + 4 < last && is(parsed[i], {{"proj", "push"}, {"v_3", ""}})) {
    const auto& cart = parsed[i + 1];
    const auto& helmert = parsed[i + 2];
    const auto& inverse = parsed[i + 3];
    std::string from, to, name;
    Ellipsoid from_ellipsoid{}, to_ellipsoid{};
    if (cart.size() != 2 || !value(cart, "proj", &name) || name != "cart" ||
        !value(cart, "ellps", &from) || !EllipsoidNamed(from, &from_ellipsoid) ||
        inverse.size() != 3 || !value(inverse, "inv", &name) || !value(inverse, "proj", &name) ||
        name != "cart" || !value(inverse, "ellps", &to) || !EllipsoidNamed(to, &to_ellipsoid) ||
        !is(parsed[i + 4], {{"proj", "pop"}, {"v_3", ""}})) {
      return false;
    }
    std::array<double, 3> d{};
    if (!value(helmert, "proj", &name) || name != "helmert") return false;
    for (const auto& [k, v] : helmert) {
      if (k == "proj") continue;
      const int axis = k == "x" ? 0 : k == "y" ? 1 : k == "z" ? 2 : -1;
      if (axis < 0 || !number(v, &d[static_cast<std::size_t>(axis)])) return false;
    }
    steps->translations.push_back(d);
    steps->ellipsoids.emplace_back(from_ellipsoid, to_ellipsoid);
    i += 5;
  }
  if (i + 1 != last) return false;
  const auto& tmerc = parsed[i];
  std::string name, text;
  if (tmerc.size() != 7 || !value(tmerc, "proj", &name) || name != "tmerc" ||
      !value(tmerc, "x_0", &text) || text != "0" || !value(tmerc, "y_0", &text) || text != "0" ||
      !value(tmerc, "ellps", &name) || !EllipsoidNamed(name, &steps->zone_ellipsoid)) {
    return false;
  }
  return value(tmerc, "lat_0", &text) && number(text, &steps->lat_0) &&
         value(tmerc, "lon_0", &text) && number(text, &steps->lon_0) && value(tmerc, "k", &text) &&
         number(text, &steps->k);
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
                                                   ZoneLookup lookup, bool* refused,
                                                   const DatumGrids& grids) {
  if (refused != nullptr) *refused = false;
  if (epsg_code == 0) {
    epsg_code = ZoneOfCentre(geometry, error, lookup, refused);
    if (epsg_code == 0) return nullptr;
  }
  std::unique_ptr<Georeference> result(new Georeference);
  const int source_code = grid::GeographicEpsg(geometry.datum);
  const int from = LevelOf(geometry.datum), to = LevelOfZone(epsg_code);
  const bool tokyo_zone = to == kTokyoLevel;
  const std::string source_name = geometry.datum == grid::Datum::kTokyo
                                      ? N_("the Tokyo datum")
                                      : grid::DatumName(geometry.datum);
  auto refuse = [&](const std::string& why) {
    *error = why;
    if (refused != nullptr) *refused = true;
    return nullptr;
  };
  if (!grids.empty()) {
    // The grids that make the change, step by step from the data's datum to the zone's.
    auto grid_of = [&](DatumGridKind kind) -> std::shared_ptr<const DatumGrid> {
      for (const auto& grid : grids) {
        if (grid->kind() == kind) return grid;
      }
      return nullptr;
    };
    for (std::size_t i = 0; i < grids.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (grids[i]->kind() == grids[j]->kind()) {
          return refuse(
              FillHoles(N_("--datum-grid %s and %s make the same change of datum: give one"),
                        {grids[j]->name(), grids[i]->name()}));
        }
      }
    }
    constexpr DatumGridKind kKindOfStep[] = {DatumGridKind::kTokyoToJgd2000,
                                             DatumGridKind::kJgd2000ToJgd2011};
    const int direction = to > from ? 1 : -1;
    bool left_out_2011 = false;
    std::string missing;
    for (int level = from; level != to; level += direction) {
      const int step = direction > 0 ? level : level - 1;  // 0: Tokyo-JGD2000, 1: JGD2000-JGD2011
      if (auto grid = grid_of(kKindOfStep[step])) {
        result->steps_.push_back({grid, direction < 0, level, level + direction});
      } else if (step == 1) {
        left_out_2011 = true;
      } else {
        missing = "TKY2JGD.par";
      }
    }
    if (!result->steps_.empty() && !missing.empty()) {
      return refuse(
          FillHoles(N_("--datum-grid %s changes JGD2000 to JGD2011, but from %s to %s the "
                       "step to JGD2000 needs %s as well (--datum-grid %s): no step of "
                       "the change is made by another method"),
                    {result->steps_.front().grid->name(), source_name, EpsgText(epsg_code), missing,
                     missing}));
    }
    for (const auto& grid : grids) {
      const bool used = std::any_of(result->steps_.begin(), result->steps_.end(),
                                    [&](const Step& s) { return s.grid == grid; });
      if (used) continue;
      result->notes_.push_back("--datum-grid " + grid->name() + " not used: it changes " +
                               (grid->kind() == DatumGridKind::kTokyoToJgd2000
                                    ? "the Tokyo datum to JGD2000"
                                    : "JGD2000 to JGD2011") +
                               ", and " + source_name + " to " + EpsgText(epsg_code) +
                               (from == to ? " is no change of datum" : " does not pass there"));
    }
    if (!result->steps_.empty()) {
      const ZoneEntry& zone = ZoneOf(epsg_code);
      result->series_ = std::make_unique<const TransverseMercator>(
          tokyo_zone ? kBessel1841 : kGrs80, Degrees(zone.lat_0), Degrees(zone.lon_0), 0.9999);
      std::string method, names;
      for (const Step& step : result->steps_) {
        method += (method.empty() ? "" : ", then ") + std::string(kLevelText[step.from]) + " to " +
                  kLevelText[step.to] + " by " + step.grid->name() +
                  (step.inverse ? " backwards" : "");
        names += step.grid->file_name() + (step.inverse ? " (inverse)" : "") + " + ";
      }
      result->operation_name_ =
          names + "Japan Plane Rectangular CS zone " + std::string(zone.numeral);
      result->crs_name_ =
          std::string(kLevelNames[to]) + " / Japan Plane Rectangular CS " + zone.numeral;
      result->epsg_code_ = epsg_code;
      result->changes_datum_ = true;
      result->notes_.insert(result->notes_.begin(),
                            std::string(kLevelText[from]) + " to " + EpsgText(epsg_code) + ": " +
                                method + " (GSI's parameters, bilinear in each third mesh)");
      if (left_out_2011) {
        result->notes_.push_back(
            Tr("JGD2000 and JGD2011 taken as the same: the shift between them (PatchJGD, where "
               "the 2011 Tohoku earthquake moved the ground: up to about 5 m in Tohoku, 0.2-0.3 m "
               "near Tokyo) is left out; --datum-grid touhokutaiheiyouoki2011.par applies it"));
      }
      // Every point must have its parameters, or nothing is written.
      std::vector<double> lat(static_cast<std::size_t>(geometry.columns)), lon(lat.size());
      double south = INFINITY, north = -INFINITY, west = INFINITY, east = -INFINITY;
      for (int r = 0; r < geometry.rows; ++r) {
        for (int c = 0; c < geometry.columns; ++c) {
          lat[static_cast<std::size_t>(c)] = geometry.north_lat - r * geometry.lat_step;
          lon[static_cast<std::size_t>(c)] = geometry.west_lon + c * geometry.lon_step;
        }
        const std::size_t failed = result->Shift(lat, lon);
        for (std::size_t i = 0; i < failed; ++i) {
          south = std::min(south, lat[i]), north = std::max(north, lat[i]);
          west = std::min(west, lon[i]), east = std::max(east, lon[i]);
        }
        if (failed < lat.size()) {
          const double point_lat = geometry.north_lat - r * geometry.lat_step;
          const double point_lon =
              geometry.west_lon + static_cast<double>(failed) * geometry.lon_step;
          return refuse(FillHoles(
              N_("no datum parameter for the point at %s (%s, row %s, column %s of the grid): %s; "
                 "--datum-grid moves no point by another method"),
              {PositionText(point_lat, point_lon), kLevelText[from], std::to_string(r + 1),
               std::to_string(failed + 1), result->NoParameterAt(point_lat, point_lon)}));
        }
      }
      // The lattice over the moved points, two nodes beyond them on every side; none when it
      // would take more room than the points are worth (the series then projects each one).
      auto lattice = std::make_unique<Lattice>();
      lattice->lat_step = 1.0 / 120;
      lattice->lon_step = 1.0 / 80;
      lattice->south = (std::floor(south / lattice->lat_step) - 2) * lattice->lat_step;
      lattice->west = (std::floor(west / lattice->lon_step) - 2) * lattice->lon_step;
      const double rows = std::ceil((north - lattice->south) / lattice->lat_step) + 3;
      const double columns = std::ceil((east - lattice->west) / lattice->lon_step) + 3;
      if (rows * columns <= (1 << 20)) {
        lattice->rows = static_cast<int>(rows);
        lattice->columns = static_cast<int>(columns);
        const auto size =
            static_cast<std::size_t>(lattice->rows) * static_cast<std::size_t>(lattice->columns);
        lattice->east.resize(size);
        lattice->north.resize(size);
        for (int r = 0; r < lattice->rows; ++r) {
          for (int c = 0; c < lattice->columns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r * lattice->columns + c);
            lattice->east[i] = lattice->south + r * lattice->lat_step;
            lattice->north[i] = lattice->west + c * lattice->lon_step;
          }
        }
        result->series_->Forward(lattice->east, lattice->north);
        result->lattice_ = std::move(lattice);
      }
      return result;
    }
  }
  if (lookup == ZoneLookup::kBuiltIn && from == to) {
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
    result->crs_name_ =
        std::string(kLevelNames[to]) + " / Japan Plane Rectangular CS " + zone.numeral;
    result->epsg_code_ = epsg_code;
    return result;
  }
  const std::string needed =
      lookup == ZoneLookup::kDatabase && from == to
          ? FillHoles(N_("reading %s from PROJ's database"), {EpsgText(epsg_code)})
          : FillHoles(N_("the change from %s to %s"), {source_name, EpsgText(epsg_code)});
  const ProjLibrary* proj = NeedProj(needed, error, refused);
  if (proj == nullptr) return nullptr;
  result->proj_ = std::make_unique<Proj>();
  result->proj_->library = proj;
  result->proj_->context = NewContext(*proj);
  PJ_CONTEXT* context = result->proj_->context.get();
  if (context == nullptr) {
    *error = N_("PROJ cannot start");
    return nullptr;
  }
  const PjDeleter deleter{proj};
  PjPtr source(proj->proj_create(context, EpsgText(source_code).c_str()), deleter);
  PjPtr target(proj->proj_create(context, EpsgText(epsg_code).c_str()), deleter);
  if (!source || !target) {
    *error = ErrorText(*proj, context,
                       FillHoles(kProjNotKnown, {EpsgText(source ? epsg_code : source_code)}));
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
    *error = FillHoles(N_("PROJ has no transformation from %s to %s with the data installed here"),
                       {EpsgText(source_code), EpsgText(epsg_code)});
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
  result->changes_datum_ = from != to;
  if (result->changes_datum_) {
    // How far the method can be trusted, and where: its accuracy and area of use, and whether
    // the data lie in that area.
    std::string note = std::string(kLevelText[from]) + " to " + EpsgText(epsg_code) +
                       " by PROJ's \"" + result->operation_name_ + "\" (accuracy ";
    if (result->accuracy_ >= 0) {
      char metres[32];
      std::snprintf(metres, sizeof metres, "%g m", result->accuracy_);
      note += metres;
    } else {
      note += "unknown";
    }
    double west = 0, south = 0, east = 0, north = 0;
    const char* area = nullptr;
    if (proj->proj_get_area_of_use(context, chosen.get(), &west, &south, &east, &north, &area)) {
      std::string area_name = area != nullptr ? area : "unnamed";
      if (!area_name.empty() && area_name.back() == '.') area_name.pop_back();  // in parentheses
      note += "; area of use: " + area_name;
      const bool inside = geometry.west_lon >= west && geometry.east_lon() <= east &&
                          geometry.south_lat() >= south && geometry.north_lat <= north;
      const bool apart = geometry.east_lon() < west || geometry.west_lon > east ||
                         geometry.north_lat < south || geometry.south_lat() > north;
      if (!inside) note += apart ? "; the data lie outside it" : "; the data lie partly outside it";
    }
    note += ")";
    result->notes_.push_back(note);
    if (std::min(from, to) == kTokyoLevel) {
      result->notes_.push_back(
          Tr("--datum-grid TKY2JGD.par applies GSI's parameters between the Tokyo datum and "
             "JGD2000 instead, the official method"));
    }
    if (std::max(from, to) == kJgd2011Level &&
        result->proj_definition_.find("gridshift") == std::string::npos) {
      result->notes_.push_back(
          Tr("the shift between JGD2000 and JGD2011 is left out (PatchJGD, where the 2011 Tohoku "
             "earthquake moved the ground: up to about 5 m in Tohoku, 0.2-0.3 m near Tokyo); "
             "--datum-grid touhokutaiheiyouoki2011.par applies it"));
    }
  }
  // Longitude, latitude in; east, north out, whatever the axis order of the two CRSs.
  result->proj_->operation =
      PjPtr(proj->proj_normalize_for_visualization(context, chosen.get()), deleter);
  if (!result->proj_->operation) {
    *error =
        ErrorText(*proj, context, FillHoles(N_("PROJ cannot use %s"), {result->operation_name_}));
    return nullptr;
  }
  // The pipelines PROJ chooses offline between the datums (translations of geocentric
  // coordinates, or none, then the zone's projection) are computed here as PROJ computes them,
  // with the program's own sines and arctangents: the positions are the same doubles on every
  // build, where each system's C library would differ in the last bit.
  BuiltInSteps built_in;
  if (BuiltInPipeline(result->proj_definition_, &built_in)) {
    for (std::size_t k = 0; k < built_in.translations.size(); ++k) {
      const auto& [from, to] = built_in.ellipsoids[k];
      const auto& d = built_in.translations[k];
      result->shifts_.push_back({from.semi_major_axis, from.inverse_flattening, to.semi_major_axis,
                                 to.inverse_flattening, d[0], d[1], d[2]});
    }
    result->series_ = std::make_unique<const TransverseMercator>(
        built_in.zone_ellipsoid, built_in.lat_0, built_in.lon_0, built_in.k);
  }
  return result;
}

Georeference::Georeference() = default;
Georeference::~Georeference() = default;

namespace {

// What one step keeps from point to point of a run: the mesh last looked up, and the last shift
// (backwards, the first guess for the next point: near it, so in the same mesh).
struct StepState {
  DatumGrid::Cell cell;
  double d_lat = 0, d_lon = 0;
};

// One grid's shift of a point, forwards or backwards; false with *lat, *lon at the position
// whose parameter is missing.
bool ShiftThrough(const DatumGrid& grid, bool inverse, double* lat, double* lon, StepState* state) {
  DatumGrid::Cell* cell = &state->cell;
  double& d_lat = state->d_lat;
  double& d_lon = state->d_lon;
  if (!inverse) {
    if (!grid.Shift(*lat, *lon, &d_lat, &d_lon, cell)) return false;
    *lat += d_lat;
    *lon += d_lon;
    return true;
  }
  // The point whose shift brings it here, by rounds of p = q - shift(p): the error of each
  // round is the last one's change times the shift's gradient (under 1e-2 even where an
  // earthquake tore the ground), so once a round moves the point by less than 1e-10 degrees
  // (10 micrometres) it is off by less than 0.1 micrometre; three rounds get there.
  const double target_lat = *lat, target_lon = *lon;
  *lat -= d_lat;
  *lon -= d_lon;
  for (int round = 0; round < 8; ++round) {
    if (!grid.Shift(*lat, *lon, &d_lat, &d_lon, cell)) return false;
    const double next_lat = target_lat - d_lat, next_lon = target_lon - d_lon;
    const bool settled = std::fabs(next_lat - *lat) < 1e-10 && std::fabs(next_lon - *lon) < 1e-10;
    *lat = next_lat;
    *lon = next_lon;
    if (settled) break;
  }
  // The point found must have its parameters too.
  return grid.Shift(*lat, *lon, &d_lat, &d_lon, cell);
}

}  // namespace

std::size_t Georeference::Shift(std::span<double> lat, std::span<double> lon) const {
  StepState states[2];  // one step of each kind at most
  for (std::size_t i = 0; i < lat.size(); ++i) {
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      const double lat_in = lat[i], lon_in = lon[i];
      if (ShiftThrough(*steps_[k].grid, steps_[k].inverse, &lat[i], &lon[i], &states[k])) {
        continue;
      }
      // Backwards, the guess from the point before may have led astray: from the start, as
      // NoParameterAt looks, before the point is taken to have no parameter.
      lat[i] = lat_in, lon[i] = lon_in;
      states[k] = StepState{};
      if (!ShiftThrough(*steps_[k].grid, steps_[k].inverse, &lat[i], &lon[i], &states[k])) {
        return i;
      }
    }
  }
  return lat.size();
}

std::string Georeference::NoParameterAt(double lat, double lon) const {
  for (const Step& step : steps_) {
    StepState state;
    if (!ShiftThrough(*step.grid, step.inverse, &lat, &lon, &state)) {
      return FillHoles(N_("%s to %s: %s lies %s"),
                       {kLevelText[step.from], kLevelText[step.to], PositionText(lat, lon),
                        step.grid->MissingAt(lat, lon)});
    }
  }
  return "";
}

namespace {

// Lagrange weights of four equally spaced nodes at -1, 0, 1, 2, at t in [0, 1).
inline void CubicWeights(double t, double* w) {
  w[0] = -t * (t - 1) * (t - 2) / 6;
  w[1] = (t + 1) * (t - 1) * (t - 2) / 2;
  w[2] = -(t + 1) * t * (t - 2) / 2;
  w[3] = (t + 1) * t * (t - 1) / 6;
}

}  // namespace

void Georeference::ProjectMoved(std::span<double> lat_to_east,
                                std::span<double> lon_to_north) const {
  const Lattice* lattice = lattice_.get();
  for (std::size_t i = 0; i < lat_to_east.size(); ++i) {
    bool inside = false;
    double u = 0, v = 0, row = 0, column = 0;
    if (lattice != nullptr) {
      u = (lat_to_east[i] - lattice->south) / lattice->lat_step;
      v = (lon_to_north[i] - lattice->west) / lattice->lon_step;
      row = std::floor(u);
      column = std::floor(v);
      inside = row >= 1 && row + 2 < lattice->rows && column >= 1 && column + 2 < lattice->columns;
    }
    if (!inside) {
      series_->Forward(lat_to_east.subspan(i, 1), lon_to_north.subspan(i, 1));
      continue;
    }
    double wr[4], wc[4];
    CubicWeights(u - row, wr);
    CubicWeights(v - column, wc);
    const auto first = static_cast<std::size_t>((row - 1) * lattice->columns + (column - 1));
    double east = 0, north = 0;
    for (std::size_t a = 0; a < 4; ++a) {
      const std::size_t at = first + a * static_cast<std::size_t>(lattice->columns);
      const double* e = &lattice->east[at];
      const double* n = &lattice->north[at];
      east += wr[a] * (wc[0] * e[0] + wc[1] * e[1] + wc[2] * e[2] + wc[3] * e[3]);
      north += wr[a] * (wc[0] * n[0] + wc[1] * n[1] + wc[2] * n[2] + wc[3] * n[3]);
    }
    lat_to_east[i] = east;
    lon_to_north[i] = north;
  }
}

void Georeference::ShiftGeocentric(std::span<double> lat, std::span<double> lon) const {
  constexpr double kRadians = M_PI / 180.0, kDegrees = 180.0 / M_PI;
  for (const GeocentricShift& shift : shifts_) {
    // Geocentric coordinates on the first ellipsoid (at height 0: the pipeline keeps the height
    // aside and puts it back), translated, and back to latitude and longitude on the second by
    // Bowring's formula, as PROJ's cart does.
    const double from_f = 1.0 / shift.from_f, to_f = 1.0 / shift.to_f;
    const double from_es = from_f * (2.0 - from_f), to_es = to_f * (2.0 - to_f);
    const double to_b = shift.to_a * (1.0 - to_f);
    const double to_second_es = to_es / (1.0 - to_es);
    for (std::size_t i = 0; i < lat.size(); ++i) {
      double sin_phi = 0, cos_phi = 0, sin_lambda = 0, cos_lambda = 0;
      platform::PortableSinCos(lat[i] * kRadians, &sin_phi, &cos_phi);
      platform::PortableSinCos(lon[i] * kRadians, &sin_lambda, &cos_lambda);
      const double normal = shift.from_a / std::sqrt(1.0 - from_es * sin_phi * sin_phi);
      const double x = normal * cos_phi * cos_lambda + shift.dx;
      const double y = normal * cos_phi * sin_lambda + shift.dy;
      const double z = normal * (1.0 - from_es) * sin_phi + shift.dz;
      const double p = platform::PortableHypot(x, y);
      double sin_theta = 0, cos_theta = 0;
      platform::PortableSinCos(platform::PortableAtan2(z * shift.to_a, p * to_b), &sin_theta,
                               &cos_theta);
      const double phi =
          platform::PortableAtan2(z + to_second_es * to_b * sin_theta * sin_theta * sin_theta,
                                  p - to_es * shift.to_a * cos_theta * cos_theta * cos_theta);
      lat[i] = phi * kDegrees;
      lon[i] = platform::PortableAtan2(y, x) * kDegrees;
    }
  }
}

bool Georeference::Project(std::span<double> lat_to_east, std::span<double> lon_to_north) const {
  const std::size_t count = lat_to_east.size();
  if (!steps_.empty()) {
    if (Shift(lat_to_east, lon_to_north) != count) return false;
    ProjectMoved(lat_to_east, lon_to_north);
  } else if (series_ != nullptr) {
    ShiftGeocentric(lat_to_east, lon_to_north);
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
