#include "geo/plane_grid.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo/georeference.h"

namespace tolven::geo {
namespace {

// The 5 m lattice of the second mesh 533945 (the DEM10B mesh with its hundred DEM5A meshes):
// 1500 x 2250 cell centres, 0.2" apart, thinned to every step-th row and column.
grid::GridGeometry FiveMetreMosaic(int step) {
  grid::GridGeometry g;
  const double cell = 0.2 / 3600;
  g.rows = (1500 - 1) / step + 1;
  g.columns = (2250 - 1) / step + 1;
  g.north_lat = 35.75 - cell / 2;
  g.west_lon = 139.625 + cell / 2;
  g.lat_step = g.lon_step = cell * step;
  g.datum = grid::Datum::kJgd2011;
  return g;
}

// 50 m tiles: 200 x 200 points a tile, 1.5" by 2.25" apart.
grid::GridGeometry FiftyMetreTiles(int tiles_north, int tiles_east, int step) {
  grid::GridGeometry g;
  g.rows = (200 * tiles_north - 1) / step + 1;
  g.columns = (200 * tiles_east - 1) / step + 1;
  g.north_lat = 35.75 - 0.75 / 3600;
  g.west_lon = 139.5 + 1.125 / 3600;
  g.lat_step = 1.5 / 3600 * step;
  g.lon_step = 2.25 / 3600 * step;
  g.datum = grid::Datum::kTokyo;
  return g;
}

// The largest distance (metres, east or north) between a point PlaneGrid places and PROJ's own
// projection of it (PROJ linked here directly, its transformation from the database), over every
// point of the grid.
double WorstAgainstProj(const grid::GridGeometry& g, int zone) {
  std::string error;
  auto georeference = Georeference::Create(g, zone, &error);
  EXPECT_NE(georeference, nullptr) << error;
  if (georeference == nullptr) return INFINITY;
  const PlanePoint origin = PlaneGrid::SouthWestCorner(*georeference, g);
  PlaneGrid plane(*georeference, g, origin);

  PJ_CONTEXT* context = proj_context_create();
  const char* source = g.datum == grid::Datum::kTokyo ? "EPSG:4301" : "EPSG:6668";
  PJ* raw =
      proj_create_crs_to_crs(context, source, ("EPSG:" + std::to_string(zone)).c_str(), nullptr);
  PJ* projection = proj_normalize_for_visualization(context, raw);
  proj_destroy(raw);
  EXPECT_NE(projection, nullptr);
  double worst = 0.0;
  std::vector<double> x(g.columns), y(g.columns), east(g.columns), north(g.columns);
  for (int r = 0; r < g.rows && projection != nullptr; ++r) {
    EXPECT_TRUE(plane.Row(r, x, y));
    for (int c = 0; c < g.columns; ++c) {
      east[c] = g.west_lon + c * g.lon_step;
      north[c] = g.north_lat - r * g.lat_step;
    }
    proj_trans_generic(projection, PJ_FWD, east.data(), sizeof(double), east.size(), north.data(),
                       sizeof(double), north.size(), nullptr, 0, 0, nullptr, 0, 0);
    for (int c = 0; c < g.columns; ++c) {
      worst = std::max({worst, std::fabs(x[c] + origin.east - east[c]),
                        std::fabs(y[c] + origin.north - north[c])});
    }
  }
  proj_destroy(projection);
  proj_context_destroy(context);
  return worst;
}

// Every point placed within a millimetre of PROJ's projection of it, whatever the spacing of the
// points: thinned grids place fewer points, not points between fewer or farther nodes.
TEST(PlaneGridTest, EveryPointOfAThinnedGridMatchesProj) {
  struct Case {
    const char* name;
    grid::GridGeometry geometry;
    int zone;
  };
  std::vector<Case> cases;
  for (const int step : {1, 2, 3, 7, 15, 16, 17, 30, 50, 64, 100, 150, 300, 749, 1000, 2249}) {
    cases.push_back({"5 m mosaic, step ", FiveMetreMosaic(step), 6677});
  }
  for (const int step : {1, 5, 15, 40, 150}) {
    cases.push_back(
        {"5 m mosaic in zone I (10 degrees off its meridian), step ", FiveMetreMosaic(step), 6669});
  }
  for (const int step : {1, 2, 7, 20, 100}) {
    cases.push_back({"2 x 3 50 m tiles, Tokyo datum, step ", FiftyMetreTiles(2, 3, step), 30169});
    // A change of datum: PROJ places the nodes.
    cases.push_back(
        {"2 x 3 50 m tiles, Tokyo datum to JGD2011, step ", FiftyMetreTiles(2, 3, step), 6677});
  }
  std::string figures;
  for (const Case& c : cases) {
    const double point = c.geometry.datum == grid::Datum::kTokyo ? 1.5 / 3600 : 0.2 / 3600;
    const std::string name = c.name + std::to_string(std::lround(c.geometry.lat_step / point)) +
                             " (" + std::to_string(c.geometry.rows) + " x " +
                             std::to_string(c.geometry.columns) + ")";
    const double worst = WorstAgainstProj(c.geometry, c.zone);
    // Written positions have a millimetre's decimals; the interpolation stays far below that.
    EXPECT_LT(worst, 1e-6) << name;
    figures += name + ": " + std::to_string(worst) + " m; ";
  }
  RecordProperty("worst_metres", figures);
}

}  // namespace
}  // namespace tolven::geo
