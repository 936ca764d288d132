#include "geo/georeference.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "geo/plane_grid.h"
#include "geo/proj_library.h"
#include "platform/shared_library.h"

namespace tolven::geo {
namespace {

// Four 50 m tiles around Tokyo (533935, 533936, 533945, 533946) at every point.
grid::GridGeometry TokyoGrid() {
  grid::GridGeometry g;
  g.rows = 400;
  g.columns = 400;
  g.north_lat = 35.75 - 0.75 / 3600;
  g.west_lon = 139.625 + 1.125 / 3600;
  g.lat_step = 1.5 / 3600;
  g.lon_step = 2.25 / 3600;
  return g;
}

TEST(ZoneCodeTest, TakesTheNineteenZonesOfTheThreeDatumsOnly) {
  struct Case {
    const char* text;
    int code;
  };
  for (const Case& c : {Case{"EPSG:30169", 30169}, Case{"epsg:6677", 6677}, Case{"30161", 30161},
                        Case{"6687", 6687}, Case{"EPSG:30180", 0}, Case{"6668", 0}, Case{"4326", 0},
                        Case{"EPSG:", 0}, Case{"", 0}, Case{"30169 ", 0}, Case{"+6677", 0},
                        Case{"EPSG:2451", 2451}, Case{"2443", 2443}, Case{"epsg:2461", 2461},
                        Case{"2442", 0}, Case{"2462", 0}, Case{"4612", 0}}) {
    EXPECT_EQ(ParseZoneCode(c.text), c.code) << c.text;
  }
}

TEST(ZoneCodeTest, DefaultZoneIsTheOneHoldingThePoint) {
  struct Case {
    const char* place;
    double lat, lon;
    int code;
  };
  for (const Case& c : {Case{"Tokyo", 35.7, 139.7, 30169}, Case{"Kochi", 33.58, 133.75, 30164},
                        Case{"Fukuoka", 33.6, 130.4, 30162}, Case{"Naha", 26.2, 127.7, 30175},
                        Case{"Nagoya", 35.17, 136.9, 30167}}) {
    std::string error;
    EXPECT_EQ(TokyoZoneContaining(c.lat, c.lon, &error), c.code) << c.place << " " << error;
  }
  std::string error;
  EXPECT_EQ(TokyoZoneContaining(51.5, 0.0, &error), 0);
  EXPECT_FALSE(error.empty());
}

// The reference values come from PROJ's cs2cs (echo "35.7 139.7" | cs2cs -d 4 EPSG:4301 ...).
TEST(GeoreferenceTest, ProjectsLikeCs2cs) {
  struct Case {
    int code;
    double east, north;
  };
  for (const Case& c : {Case{30169, -12064.5478, -33271.8129}, Case{6677, -12357.7014, -32916.0486},
                        Case{2451, -12357.7014, -32916.0486}}) {
    std::string error;
    auto georeference = Georeference::Create(TokyoGrid(), c.code, &error);
    ASSERT_NE(georeference, nullptr) << error;
    const PlanePoint p = georeference->Project(35.7, 139.7);
    EXPECT_NEAR(p.east, c.east, 1e-4) << c.code;
    EXPECT_NEAR(p.north, c.north, 1e-4) << c.code;
    EXPECT_EQ(georeference->epsg_code(), c.code);
    EXPECT_EQ(georeference->changes_datum(), c.code != 30169);
  }
}

TEST(GeoreferenceTest, NamesTheChosenTransformation) {
  std::string error;
  auto tokyo = Georeference::Create(TokyoGrid(), 0, &error);
  ASSERT_NE(tokyo, nullptr) << error;
  EXPECT_EQ(tokyo->epsg_code(), 30169);
  EXPECT_NE(tokyo->crs_name().find("Tokyo / Japan Plane Rectangular CS IX"), std::string::npos)
      << tokyo->crs_name();
  auto jgd = Georeference::Create(TokyoGrid(), 6677, &error);
  ASSERT_NE(jgd, nullptr) << error;
  EXPECT_NE(jgd->crs_name().find("JGD2011"), std::string::npos) << jgd->crs_name();
  EXPECT_NE(jgd->operation_name().find("Tokyo to JGD"), std::string::npos) << jgd->operation_name();
  EXPECT_GT(jgd->accuracy_metres(), 0.0);
}

// A point in the middle of each zone's area of use (Tokyo zone numbering).
struct ZonePoint {
  int code;
  double lat, lon;
};
constexpr ZonePoint kZoneMiddles[] = {
    {30161, 30.85, 129.31}, {30162, 32.09, 130.91}, {30163, 35.05, 132.15}, {30164, 33.57, 133.38},
    {30165, 34.92, 134.3},  {30166, 34.86, 135.93}, {30167, 36.05, 137.03}, {30168, 36.56, 138.62},
    {30169, 33.64, 139.75}, {30170, 39.66, 140.81}, {30171, 42.38, 140.4},  {30172, 43.84, 142.25},
    {30173, 43.13, 144.24}, {30174, 26.23, 141.76}, {30175, 26.46, 127.52}, {30176, 24.46, 124.17},
    {30177, 25.2, 131.25},  {30178, 20.43, 136.09}, {30179, 24.29, 153.98},
};

// The zones on their own datum are built in rather than read from PROJ's database: their names,
// pipelines and everything else the output tells must be what the database gives.
TEST(GeoreferenceTest, BuiltInZonesAreThoseOfTheDatabase) {
  struct Datum {
    grid::Datum datum;
    int first_zone;
  };
  for (const Datum& datum : {Datum{grid::Datum::kTokyo, kFirstTokyoZone},
                             Datum{grid::Datum::kJgd2000, kFirstJgd2000Zone},
                             Datum{grid::Datum::kJgd2011, kFirstJgd2011Zone}}) {
    for (const ZonePoint& zone : kZoneMiddles) {
      const int code = zone.code - kFirstTokyoZone + datum.first_zone;
      // A grid inside the zone, and one far from it (Tokyo).
      for (const bool inside : {true, false}) {
        grid::GridGeometry g = TokyoGrid();
        g.datum = datum.datum;
        if (inside) {
          g.north_lat = zone.lat;
          g.west_lon = zone.lon;
        }
        std::string built_in_error, database_error;
        auto built_in = Georeference::Create(g, code, &built_in_error, ZoneLookup::kBuiltIn);
        auto database = Georeference::Create(g, code, &database_error, ZoneLookup::kDatabase);
        ASSERT_NE(database, nullptr) << code << " " << database_error;
        ASSERT_NE(built_in, nullptr) << code << " " << built_in_error;
        EXPECT_EQ(built_in->epsg_code(), database->epsg_code());
        EXPECT_EQ(built_in->crs_name(), database->crs_name()) << code;
        EXPECT_EQ(built_in->operation_name(), database->operation_name()) << code;
        EXPECT_EQ(built_in->accuracy_metres(), database->accuracy_metres()) << code;
        EXPECT_EQ(built_in->changes_datum(), database->changes_datum()) << code;
        EXPECT_EQ(built_in->proj_definition(), database->proj_definition()) << code;
      }
    }
  }
}

// The built-in projection against PROJ's own (linked here directly, the zone from its database):
// a dense net of points over every zone's area of use and a degree beyond it, on both
// ellipsoids (Bessel for the Tokyo zones, GRS80 for JGD2011's).
TEST(GeoreferenceTest, BuiltInProjectionAgreesWithProjOverEveryZone) {
  PJ_CONTEXT* context = proj_context_create();
  ASSERT_NE(context, nullptr);
  double worst = 0.0;
  std::size_t points = 0, same_bits = 0;
  for (const bool jgd : {false, true}) {
    for (int code = kFirstTokyoZone; code <= kLastTokyoZone; ++code) {
      const int zone = jgd ? code - kFirstTokyoZone + kFirstJgd2011Zone : code;
      const std::string target = "EPSG:" + std::to_string(zone);
      PJ* crs = proj_create(context, target.c_str());
      ASSERT_NE(crs, nullptr) << zone;
      double west = 0, south = 0, east = 0, north = 0;
      ASSERT_TRUE(proj_get_area_of_use(context, crs, &west, &south, &east, &north, nullptr));
      proj_destroy(crs);
      PJ* raw =
          proj_create_crs_to_crs(context, jgd ? "EPSG:6668" : "EPSG:4301", target.c_str(), nullptr);
      ASSERT_NE(raw, nullptr) << zone;
      PJ* projection = proj_normalize_for_visualization(context, raw);  // lon, lat in
      proj_destroy(raw);
      ASSERT_NE(projection, nullptr) << zone;

      grid::GridGeometry g = TokyoGrid();
      g.datum = jgd ? grid::Datum::kJgd2011 : grid::Datum::kTokyo;
      std::string error;
      auto built_in = Georeference::Create(g, zone, &error, ZoneLookup::kBuiltIn);
      ASSERT_NE(built_in, nullptr) << error;
      constexpr int kSide = 101;
      std::vector<double> lat, lon;
      for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) {
          lat.push_back(south - 1.0 + (north - south + 2.0) * i / (kSide - 1));
          lon.push_back(west - 1.0 + (east - west + 2.0) * j / (kSide - 1));
        }
      }
      std::vector<double> x = lon, y = lat;  // PROJ: x longitude, y latitude in; east, north out
      ASSERT_EQ(proj_trans_generic(projection, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(),
                                   sizeof(double), y.size(), nullptr, 0, 0, nullptr, 0, 0),
                x.size());
      proj_destroy(projection);
      std::vector<double> east_north = lat, north_of = lon;
      ASSERT_TRUE(built_in->Project(east_north, north_of)) << zone;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double difference =
            std::max(std::fabs(east_north[i] - x[i]), std::fabs(north_of[i] - y[i]));
        worst = std::max(worst, difference);
        same_bits += east_north[i] == x[i] && north_of[i] == y[i];
        EXPECT_LT(difference, 1e-8) << zone << " at " << lat[i] << ", " << lon[i];
        if (difference >= 1e-8) break;
      }
      points += x.size();
    }
  }
  proj_context_destroy(context);
  char figure[32];
  std::snprintf(figure, sizeof figure, "%.3g", worst);
  RecordProperty("worst_metres", figure);
  RecordProperty("identical_points", std::to_string(same_bits) + " of " + std::to_string(points));
}

// A change of datum that PROJ makes offline by translating geocentric coordinates (then the
// zone's projection) is computed by the program itself: against PROJ's own transformation of the
// pipeline it chose, over a net of points a degree around the grid, for each direction between
// the datums (Bessel, GRS80 and WGS 84 ellipsoids) and a change with no translation at all.
TEST(GeoreferenceTest, ChangesOfDatumByGeocentricTranslationAgreeWithProj) {
  struct Change {
    const char* name;
    grid::Datum datum;
    int zone;
  };
  const Change changes[] = {
      {"Tokyo to JGD2011 zone IX", grid::Datum::kTokyo, 6677},
      {"Tokyo to JGD2000 zone II", grid::Datum::kTokyo, 2444},
      {"JGD2011 to Tokyo zone IX", grid::Datum::kJgd2011, 30169},
      {"JGD2000 to Tokyo zone XIII", grid::Datum::kJgd2000, 30173},
      {"JGD2000 to JGD2011 zone IX", grid::Datum::kJgd2000, 6677},
  };
  PJ_CONTEXT* context = proj_context_create();
  ASSERT_NE(context, nullptr);
  for (const Change& change : changes) {
    grid::GridGeometry g = TokyoGrid();
    g.datum = change.datum;
    std::string error;
    auto georeference = Georeference::Create(g, change.zone, &error, ZoneLookup::kBuiltIn);
    ASSERT_NE(georeference, nullptr) << change.name << ": " << error;
    ASSERT_TRUE(georeference->changes_datum()) << change.name;
    EXPECT_FALSE(georeference->computed_by_proj()) << change.name;
    // The pipeline as chosen: latitude, longitude in; northing, easting out.
    PJ* pipeline = proj_create(context, georeference->proj_definition().c_str());
    ASSERT_NE(pipeline, nullptr) << change.name << ": " << georeference->proj_definition();
    std::vector<double> lat, lon;
    for (int i = 0; i <= 60; ++i) {
      for (int j = 0; j <= 60; ++j) {
        lat.push_back(g.south_lat() - 1.0 + (g.north_lat - g.south_lat() + 2.0) * i / 60);
        lon.push_back(g.west_lon - 1.0 + (g.east_lon() - g.west_lon + 2.0) * j / 60);
      }
    }
    std::vector<double> north = lat, east = lon;
    ASSERT_EQ(
        proj_trans_generic(pipeline, PJ_FWD, north.data(), sizeof(double), north.size(),
                           east.data(), sizeof(double), east.size(), nullptr, 0, 0, nullptr, 0, 0),
        north.size());
    proj_destroy(pipeline);
    std::vector<double> ours_east = lat, ours_north = lon;
    ASSERT_TRUE(georeference->Project(ours_east, ours_north)) << change.name;
    double worst = 0;
    for (std::size_t i = 0; i < lat.size(); ++i) {
      worst = std::max(
          worst, std::max(std::fabs(ours_east[i] - east[i]), std::fabs(ours_north[i] - north[i])));
    }
    EXPECT_LT(worst, 1e-8) << change.name << ": " << georeference->proj_definition();
  }
  proj_context_destroy(context);
}

// PROJ as the program loads it: the functions of the library this test links, from the SONAME
// found when the build was configured.
TEST(ProjLibraryTest, LoadsTheFunctionsOfTheLinkedLibrary) {
  std::string error;
  const ProjLibrary* proj = LoadProj(&error);
  ASSERT_NE(proj, nullptr) << error;
  EXPECT_EQ(proj->proj_create, &::proj_create);
  EXPECT_EQ(proj->proj_trans_generic, &::proj_trans_generic);
  EXPECT_EQ(LoadProj(&error), proj);  // loaded once
  EXPECT_NE(std::string(ProjSoname()).find("libproj.so."), std::string::npos);
  EXPECT_EQ(std::string(ProjPackage()).rfind("libproj", 0), 0u);
}

TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsReportedByName) {
  platform::SharedLibrary missing;
  std::string error;
  EXPECT_FALSE(missing.Load("libtolven-none.so.7", &error));
  EXPECT_NE(error.find("libtolven-none.so.7"), std::string::npos) << error;

  platform::SharedLibrary math;
  ASSERT_TRUE(math.Load("libm.so.6", &error)) << error;
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(math.Bind("cos", &cosine, &error)) << error;
  EXPECT_EQ(cosine(0.0), 1.0);
  void (*none)() = nullptr;
  EXPECT_FALSE(math.Bind("tolven_no_such_function", &none, &error));
  EXPECT_EQ(error, "libm.so.6 has no function tolven_no_such_function");
}

TEST(ZoneCodeTest, BuiltInDefaultZoneIsTheDatabasesChoice) {
  // Every zone's middle, and the points halfway between any two zones' middles (where areas
  // overlap or border each other), and points outside every zone.
  std::vector<std::pair<double, double>> points = {{51.5, 0.0}, {40.0, 124.0}, {22.0, 150.0}};
  for (const ZonePoint& a : kZoneMiddles) {
    points.emplace_back(a.lat, a.lon);
    for (const ZonePoint& b : kZoneMiddles) {
      if (a.code < b.code) points.emplace_back(0.5 * (a.lat + b.lat), 0.5 * (a.lon + b.lon));
    }
  }
  for (const auto& [lat, lon] : points) {
    std::string built_in_error, database_error;
    EXPECT_EQ(TokyoZoneContaining(lat, lon, &built_in_error, ZoneLookup::kBuiltIn),
              TokyoZoneContaining(lat, lon, &database_error, ZoneLookup::kDatabase))
        << lat << " " << lon;
    EXPECT_EQ(built_in_error, database_error) << lat << " " << lon;
  }
}

TEST(PlaneGridTest, InterpolatedRowsStayWithinMicrometresOfProj) {
  const grid::GridGeometry g = TokyoGrid();
  std::string error;
  auto georeference = Georeference::Create(g, 0, &error);
  ASSERT_NE(georeference, nullptr) << error;
  const PlanePoint origin = PlaneGrid::SouthWestCorner(*georeference, g);
  PlaneGrid plane(*georeference, g, origin);
  std::vector<double> x(400), y(400);
  double worst = 0.0;
  for (int r = 0; r < g.rows; r += 7) {
    ASSERT_TRUE(plane.Row(r, x, y));
    for (int c = 0; c < g.columns; ++c) {
      const PlanePoint exact = plane.Exact(r, c);
      worst = std::max({worst, std::fabs(exact.east - x[c]), std::fabs(exact.north - y[c])});
    }
  }
  EXPECT_LT(worst, 1e-5);
  ASSERT_TRUE(plane.Row(g.rows - 1, x, y));
  EXPECT_EQ(x[0], 0.0);  // the origin's own point
  EXPECT_EQ(y[0], 0.0);
  // About 56 m by 46 m per cell at 35.7 degrees north.
  EXPECT_NEAR(x[1] - x[0], 56.5, 0.5);
  ASSERT_TRUE(plane.Row(g.rows - 2, x, y));
  EXPECT_NEAR(y[0], 46.2, 0.3);
}

}  // namespace
}  // namespace tolven::geo

namespace tolven::geo {
namespace {

// Across a zone's central meridian northing is least inside a row, not at its ends: the bounds
// from the boundary (only the ends of the node rows projected between the first and last rows)
// must still equal those of every placed point, by the built-in series and through PROJ, with
// rows between node rows at either end and a single column.
TEST(PlaneGridTest, BoundsFromTheBoundaryEqualThoseOfEveryPoint) {
  struct Case {
    int epsg, rows, columns;
  };
  for (const Case& shape : {Case{30169, 120, 333}, Case{6677, 120, 333}, Case{30169, 37, 1},
                            Case{30169, 1, 50}, Case{6677, 18, 17}}) {
    grid::GridGeometry g = TokyoGrid();
    g.west_lon = 139.7;  // zone IX's central meridian is 139 deg 50' E: inside the grid
    g.rows = shape.rows;
    g.columns = shape.columns;
    std::string error;
    auto georeference = Georeference::Create(g, shape.epsg, &error);
    ASSERT_NE(georeference, nullptr) << error;
    PlaneGrid plane(*georeference, g, PlaneGrid::SouthWestCorner(*georeference, g));
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    std::vector<double> x(g.columns), y(g.columns);
    for (int r = 0; r < g.rows; ++r) {
      ASSERT_TRUE(plane.Row(r, x, y));
      for (int c = 0; c < g.columns; ++c) {
        lo[0] = std::min(lo[0], x[c]), hi[0] = std::max(hi[0], x[c]);
        lo[1] = std::min(lo[1], y[c]), hi[1] = std::max(hi[1], y[c]);
      }
    }
    // A fresh grid, as an export surveys it before any row is placed.
    PlaneGrid fresh(*georeference, g, PlaneGrid::SouthWestCorner(*georeference, g));
    double bounds[4];
    ASSERT_TRUE(fresh.Bounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]));
    const std::string name = "EPSG:" + std::to_string(shape.epsg) + " " +
                             std::to_string(shape.rows) + " x " + std::to_string(shape.columns);
    EXPECT_EQ(bounds[0], lo[0]) << name;
    EXPECT_EQ(bounds[1], hi[0]) << name;
    EXPECT_EQ(bounds[2], lo[1]) << name;
    EXPECT_EQ(bounds[3], hi[1]) << name;
  }
}

// Rows placed on other threads through a prepared band are those PlaneGrid::Row gives.
TEST(PlaneGridTest, RowsPlacedThroughABandAreThoseOfRow) {
  const grid::GridGeometry g = TokyoGrid();
  std::string error;
  auto georeference = Georeference::Create(g, 0, &error);
  ASSERT_NE(georeference, nullptr) << error;
  PlaneGrid plane(*georeference, g, PlaneGrid::SouthWestCorner(*georeference, g));
  PlaneGrid reference(*georeference, g, PlaneGrid::SouthWestCorner(*georeference, g));
  std::vector<double> x(400), y(400), rx(400), ry(400);
  // Bands of one row, of a few, across node rows, and several held at once.
  struct Range {
    int first, last;
  };
  std::vector<PlaneGrid::Band> bands;
  std::vector<Range> ranges;
  for (const Range range : {Range{0, 0}, Range{0, 40}, Range{15, 17}, Range{100, 180},
                            Range{383, 399}, Range{399, 399}, Range{200, 215}, Range{1, 398}}) {
    bands.emplace_back();
    ASSERT_TRUE(plane.Prepare(range.first, range.last, &bands.back()));
    ranges.push_back(range);
  }
  for (std::size_t i = 0; i < bands.size(); ++i) {
    for (int r = ranges[i].first; r <= ranges[i].last; ++r) {
      bands[i].Row(r, x, y);
      ASSERT_TRUE(reference.Row(r, rx, ry));
      ASSERT_EQ(std::memcmp(x.data(), rx.data(), 400 * sizeof(double)), 0) << r;
      ASSERT_EQ(std::memcmp(y.data(), ry.data(), 400 * sizeof(double)), 0) << r;
    }
  }
}

}  // namespace
}  // namespace tolven::geo
