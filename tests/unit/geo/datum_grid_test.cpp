/*
 * Tests shifts between the Tokyo, JGD2000 and JGD2011 datums read from parameter files, from
 * single mesh codes up to whole planes of projected points. The inputs are made here: a Field
 * gives a known shift at any point, ParText writes it out as a parameter file, and DatumGrid
 * parses that text back. Shifts are then compared with the field itself, and the points of a
 * Georeference built on such grids with PROJ's projection of points moved by the same fields. The
 * other tests pin down which files and combinations of grids are refused, and fragments of the
 * errors and notes given. Tests share only the constant fields and the helpers.
 */
#include "geo/datum_grid.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geo/georeference.h"
#include "geo/plane_grid.h"

namespace tolven::geo {
namespace {

// A field of shifts in seconds, as a function of a point's place in third meshes: y = lat * 120
// (rows of 30"), x = (lon - 100) * 80 (columns of 45").
struct Field {
  // Both take the row coordinate first and the column second, and return seconds of arc. ParText
  // calls them with whole numbers, the south-western corners of meshes; At calls them with
  // fractions as well.
  std::function<double(double y, double x)> d_lat, d_lon;
  // The shift of a point in degrees.
  void At(double lat, double lon, double* d_lat_degrees, double* d_lon_degrees) const {
    // A degree holds 3600 / 30 = 120 rows and 3600 / 45 = 80 columns. Latitude 35.675, longitude
    // 139.6375 gives y = 4281, x = 3171, where kTokyoShift is 11.512" north and -9.233" east.
    const double y = lat * 120, x = (lon - 100) * 80;
    *d_lat_degrees = d_lat(y, x) / 3600;
    *d_lon_degrees = d_lon(y, x) / 3600;
  }
};

// Linear fields, whose bilinear interpolation is exact, their corner values exact in five
// decimals; and a constant one.
const Field kTokyoShift{
    [](double y, double x) { return 11.5 + 0.01 * (y - 4280) + 0.002 * (x - 3170); },
    [](double y, double x) { return -9.25 - 0.003 * (y - 4280) + 0.02 * (x - 3170); }};
// Latitude shift varies only with the row and longitude shift only with the column, so an
// interpolation that swapped the two directions would show. The smallest step, 0.00025", still
// fits the five decimals that ParText writes.
const Field kPatchShift{[](double y, double x) { return -0.0125 + 0.0005 * (y - 4280); },
                        [](double y, double x) { return 0.0375 - 0.00025 * (x - 3170); }};
// Serves the tests where the shift's size doesn't matter. 1.25 and -2.5 are exact both in binary
// and in five decimals, so nothing is lost in the text.
const Field kConstant{[](double, double) { return 1.25; }, [](double, double) { return -2.5; }};

// Third meshes around the second mesh 533945 (rows 4280-4289, columns 3170-3179) with a margin
// for the shifts.
constexpr int kRow0 = 4270, kRow1 = 4300, kColumn0 = 3160, kColumn1 = 3190;

// A parameter file's text: header_lines lines of header (CRLF, as GSI's files), then a line for
// every third mesh of rows [row0, row1] and columns [column0, column1], its parameters the
// field's at the mesh's south-western corner; meshes for which skip is true are left out.
std::string ParText(int header_lines, const Field& field,
                    const std::function<bool(int, int)>& skip = nullptr, int row0 = kRow0,
                    int row1 = kRow1, int column0 = kColumn0, int column1 = kColumn1) {
  // With the default ranges, both ends included, the text has 31 x 31 = 961 parameter lines after
  // the header. Tests that name a line number count on this.
  std::string text;
  for (int i = 0; i < header_lines; ++i) {
    // The last header line is the column heading and those before it are filler; a count of 0
    // gives parameter lines alone.
    text += i + 1 == header_lines ? "MeshCode   dB(sec)   dL(sec)\r\n" : "JGD2000 header\r\n";
  }
  // Rows run from south to north and columns from west to east, so the first parameter line is
  // mesh 53393400 (row 4270, column 3160).
  for (int r = row0; r <= row1; ++r) {
    for (int c = column0; c <= column1; ++c) {
      // An empty std::function tests false, so the default leaves no mesh out.
      if (skip && skip(r, c)) continue;
      // A line takes 8 + 1 + 9 + 1 + 9 characters, CRLF and the terminating null: 31 bytes.
      char line[64];
      std::snprintf(line, sizeof line, "%08lld %9.5f %9.5f\r\n",
                    static_cast<long long>(ThirdMeshCode(r, c)), field.d_lat(r, c),
                    field.d_lon(r, c));
      text += line;
    }
  }
  return text;
}

// Parses text that is expected to be good. EXPECT is used because gtest's ASSERT macros can't
// return from a function with a result; after a failure the caller gets null, with the parser's
// error already recorded.
std::shared_ptr<const DatumGrid> Grid(const std::string& text, const std::string& name) {
  std::string error;
  std::shared_ptr<const DatumGrid> grid = DatumGrid::Parse(text, name, &error);
  EXPECT_NE(grid, nullptr) << error;
  return grid;
}

TEST(DatumGridTest, ThirdMeshCodesAndTheirRowsAndColumns) {
  struct Case {
    std::int64_t code, row, column;
  };
  // The code's digits are two for the first mesh's row, two for its column, then row and column
  // digits of the second mesh (0-7) and of the third (0-9). For 53394511 the row is 53 * 80 + 4 *
  // 10 + 1 = 4281 and the column 39 * 80 + 5 * 10 + 1 = 3171. 99997799 is the highest such code,
  // with row and column 99 * 80 + 7 * 10 + 9 = 7999.
  for (const Case& c : {Case{53394511, 4281, 3171}, Case{53394500, 4280, 3170},
                        Case{46303582, 3718, 2452}, Case{0, 0, 0}, Case{99997799, 7999, 7999}}) {
    // Starting from -1 shows that both are written even for code 0, whose row and column are 0.
    std::int64_t row = -1, column = -1;
    ASSERT_TRUE(ThirdMeshOfCode(c.code, &row, &column)) << c.code;
    EXPECT_EQ(row, c.row) << c.code;
    EXPECT_EQ(column, c.column) << c.code;
    EXPECT_EQ(ThirdMeshCode(row, column), c.code);
  }
  std::int64_t row = 0, column = 0;
  EXPECT_FALSE(ThirdMeshOfCode(53398511, &row, &column));  // second-mesh rows go to 7
  // Here it is the second mesh's column digit, the sixth of the code, that is 8.
  EXPECT_FALSE(ThirdMeshOfCode(53394811, &row, &column));
  // A row or column outside the meshes gives -1, which can't be mistaken for a code, since code 0
  // is a valid mesh.
  EXPECT_EQ(ThirdMeshCode(-1, 0), -1);
}

TEST(DatumGridTest, TheHeaderTellsTheKindAndBadLinesAreNamedByLine) {
  const std::string tky = ParText(2, kConstant);
  const std::string patch = ParText(16, kConstant);
  {
    std::string error;
    auto grid = DatumGrid::Parse(tky, "TKY2JGD.par", &error);
    ASSERT_NE(grid, nullptr) << error;
    EXPECT_EQ(grid->kind(), DatumGridKind::kTokyoToJgd2000);
    EXPECT_EQ(grid->size(), 31u * 31u);
    grid = DatumGrid::Parse(patch + "\n\n", "patch.par", &error);  // blank lines at the end
    ASSERT_NE(grid, nullptr) << error;
    EXPECT_EQ(grid->kind(), DatumGridKind::kJgd2000ToJgd2011);
  }
  // The TKY2JGD text with its line 5 (the third parameter line) replaced.
  auto with_line5 = [&](const std::string& line) {
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) at = tky.find('\n', at) + 1;
    return tky.substr(0, at) + line + tky.substr(tky.find('\n', at));
  };
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a letter in the code", with_line5("5339x511   1.00000   2.00000"),
       "f.par line 5: not a parameter line: '5339x511' is no third-mesh code"},
      {"a second-mesh digit of 8", with_line5("53398511   1.00000   2.00000"),
       "line 5: not a parameter line: '53398511' is no third-mesh code"},
      {"a code of 7 digits", with_line5("5339451   1.00000   2.00000"), "'5339451' is no"},
      {"dB no number", with_line5("53394511   1.0000O   2.00000"),
       "line 5: not a parameter line: '1.0000O' is not a number of seconds"},
      {"dL not finite", with_line5("53394511   1.00000   nan"), "'nan' is not a number"},
      {"a shift beyond a degree", with_line5("53394511   1e300   2.00000"), "'1e300' is not"},
      {"dL missing", with_line5("53394511   1.00000"), "line 5: dL missing after dB"},
      {"a third value", with_line5("53394511   1.00000   2.00000   3.0"),
       "line 5: not a parameter line: more than two values"},
      {"a mesh twice", with_line5(tky.substr(tky.find('\n', tky.find('\n') + 1) + 1, 28)),
       "line 5: mesh 53393400 given again (first on line 3)"},
      {"a damaged first parameter line", "h\nh\nMeshCode dB dL\n53394511 1.0 2.0\n",
       "line 3: not a parameter line: 'MeshCode' is no third-mesh code"},
      {"a damaged PatchJGD line 17",
       std::string(16 * 2, 'h').replace(1, 30, std::string(15, '\n') + "x") + "\nbad\n" +
           "53394511 1.0 2.0\n",
       "line 17: not a parameter line: 'bad'"},
      {"no header", "53394511 1.0 2.0\nheader\n53394512 1.0 2.0\n",
       "line 1: a parameter line inside the header"},
      {"no parameters", "JGD2000 header\nMeshCode dB dL\n", "f.par: no parameter lines"},
      {"empty", "", "f.par: no parameter lines"},
      {"PatchJGD(H)", std::string(16, '\n') + "53394511   -0.0123\n53394512   -0.0120\n",
       "PatchJGD(H)"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "no parameter lines"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(DatumGrid::Parse(c.text, "f.par", &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    // The error stays on one line whatever the file holds, line ends and binary bytes included.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    // rfind from position 0 can match only at the very start, so this checks a prefix.
    EXPECT_EQ(error.rfind("--datum-grid f.par", 0), 0u) << c.name << ": " << error;
  }
}

TEST(DatumGridTest, FilesThatCannotBeReadAreNamed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::string error;
  EXPECT_EQ(DatumGrid::Read((dir / "tolven-no-such.par").string(), &error), nullptr);
  EXPECT_NE(error.find("tolven-no-such.par: cannot be opened"), std::string::npos) << error;
  EXPECT_EQ(DatumGrid::Read(dir.string(), &error), nullptr);
  EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
  // The process id keeps test processes running at the same time from overwriting each other's
  // file.
  const std::filesystem::path file = dir / ("tolven-datum-grid-" + std::to_string(::getpid()));
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read. The same holds for the writes in the loop below.
  std::ofstream(file, std::ios::binary) << ParText(2, kConstant);
  auto grid = DatumGrid::Read(file.string(), &error);
  ASSERT_NE(grid, nullptr) << error;
  EXPECT_EQ(grid->name(), file.string());
  EXPECT_EQ(grid->size(), 31u * 31u);
  // Files read from their header first: refused from it as from the whole text.
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"a large file of no parameters", std::string(3 << 20, 'x'), "no parameter lines"},
      {"lines of no parameters", std::string(1 << 20, '\n') + "53394511 1.0 2.0\n",
       "neither line 3 nor line 17 is a parameter line"},
      {"a PatchJGD file damaged at line 17",
       std::string(16, '\n') + "bad\n" + ParText(0, kConstant), "line 17: not a parameter line"},
      {"a TKY2JGD.par damaged further on", ParText(2, kConstant) + "53394511 1.0\n",
       "line 964: dL missing after dB"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_EQ(DatumGrid::Read(file.string(), &error), nullptr) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
  std::filesystem::remove(file);
}

TEST(DatumGridTest, ShiftsAreTheBilinearInterpolationOfTheFourCorners) {
  struct Case {
    const char* name;
    const Field& field;
  };
  for (const Case& c : {Case{"constant", kConstant}, Case{"linear", kTokyoShift},
                        Case{"linear in one direction each", kPatchShift}}) {
    auto grid = Grid(ParText(2, c.field), "f.par");
    ASSERT_NE(grid, nullptr);
    double worst = 0;
    // Points all over the meshes, their corners and edges included.
    for (double y = kRow0; y < kRow1; y += 0.125) {
      for (double x = kColumn0; x < kColumn1; x += 0.3) {
        const double lat = y / 120, lon = 100 + x / 80;
        double d_lat = 0, d_lon = 0, want_lat = 0, want_lon = 0;
        ASSERT_TRUE(grid->Shift(lat, lon, &d_lat, &d_lon)) << c.name << " " << y << " " << x;
        c.field.At(lat, lon, &want_lat, &want_lon);
        // Only the largest error of a field is kept, in degrees; it is turned into seconds for the
        // check after the loops.
        worst = std::max({worst, std::fabs(d_lat - want_lat), std::fabs(d_lon - want_lon)});
      }
    }
    EXPECT_LT(worst * 3600, 1e-9) << c.name;  // seconds
  }
}

TEST(DatumGridTest, APointWithoutAllFourCornersHasNoShift) {
  // Mesh 53394511 (row 4281, column 3171) and the meshes of the grid's last row and column.
  auto grid =
      Grid(ParText(2, kConstant, [](int r, int c) { return r == 4281 && c == 3171; }), "holes.par");
  ASSERT_NE(grid, nullptr);
  struct Case {
    const char* name;
    double y, x;
    bool has_shift;
    const char* missing;
  };
  // The missing parameter is the south-western corner of its own mesh, the south-eastern corner of
  // the mesh to the west, the north-western of the one to the south and the north-eastern of the
  // one to the south-west. Those four meshes lose their shift, while the meshes to the east and
  // north don't touch that corner. The last row's meshes lack both northern corners (row 4301),
  // and x = 3159.5 lacks both western ones (column 3159), hence "are not".
  for (const Case& c : {
           Case{"in the mesh", 4281.5, 3171.5, false,
                "in third mesh 53394511, whose corner "
                "parameter 53394511 is not in holes.par"},
           Case{"west of it (its east corner)", 4281.5, 3170.5, false, "53394511 is not"},
           Case{"south of it (its north corner)", 4280.5, 3171.5, false, "53394511 is not"},
           Case{"south-west (its north-east corner)", 4280.5, 3170.5, false, "53394511"},
           Case{"east of it", 4281.5, 3172.5, true, ""},
           Case{"north of it", 4282.5, 3171.5, true, ""},
           Case{"the last row of meshes", kRow1 + 0.5, 3171.5, false, "are not in holes.par"},
           Case{"west of every mesh", 4281.5, kColumn0 - 0.5, false, "are not in holes.par"},
           Case{"south of the equator", -1, 3171.5, false, "outside every third mesh"},
       }) {
    const double lat = c.y / 120, lon = 100 + c.x / 80;
    double d_lat = 0, d_lon = 0;
    EXPECT_EQ(grid->Shift(lat, lon, &d_lat, &d_lon), c.has_shift) << c.name;
    if (!c.has_shift) {
      EXPECT_NE(grid->MissingAt(lat, lon).find(c.missing), std::string::npos)
          << c.name << ": " << grid->MissingAt(lat, lon);
    }
  }
}

// 50 m tiles over the second mesh 533945 (4 x 4 tiles' worth, every point), on a datum.
grid::GridGeometry TilesOf533945(grid::Datum datum) {
  // Points sit at cell centres, half a step in from the northern and western edges: 0.75" of 1.5"
  // and 1.125" of 2.25". 200 rows cover 300" and 200 columns 450", exactly the second mesh. The
  // parameter files reach 10 meshes further, so points moved by about 12" still find their
  // corners.
  grid::GridGeometry g;
  g.rows = 200;
  g.columns = 200;
  g.north_lat = 35.75 - 0.75 / 3600;
  g.west_lon = 139.625 + 1.125 / 3600;
  g.lat_step = 1.5 / 3600;
  g.lon_step = 2.25 / 3600;
  g.datum = datum;
  return g;
}

// The point a field's shift brings to (lat, lon): solved from the field itself.
void Unshift(const Field& field, double* lat, double* lon) {
  // Repeats p = target - shift(p). The fields change by less than a thousandth of the distance
  // moved (at most 0.02" over a 45" column), so each round cuts the error more than a thousandfold
  // and 50 rounds are ample. Both shifts are read at the old point before either coordinate
  // changes.
  const double target_lat = *lat, target_lon = *lon;
  for (int i = 0; i < 50; ++i) {
    double d_lat = 0, d_lon = 0;
    field.At(*lat, *lon, &d_lat, &d_lon);
    *lat = target_lat - d_lat;
    *lon = target_lon - d_lon;
  }
}

// Through datum grids, every point is where PROJ projects the point the grids' fields move it
// to, on the zone's own datum (no change of datum left to PROJ), within a micrometre.
TEST(DatumGridTest, GridsMoveEveryPointAndTheZoneProjectsItOnItsOwnDatum) {
  const auto tky = Grid(ParText(2, kTokyoShift), "TKY2JGD.par");
  const auto patch = Grid(ParText(16, kPatchShift), "touhokutaiheiyouoki2011.par");
  // Each case fills one of the two field lists: forward fields are added to the point, backward
  // ones are undone by Unshift. The lists stand in the order of application, whatever the order in
  // grids, so JGD2011 to Tokyo undoes the patch before the Tokyo shift.
  struct Case {
    const char* name;
    grid::Datum datum;
    int zone;
    DatumGrids grids;
    std::vector<const Field*> forward, backward;
    const char* geographic;  // PROJ's source CRS for the projection alone
  };
  const Case cases[] = {
      {"Tokyo to JGD2011",
       grid::Datum::kTokyo,
       6677,
       {tky, patch},
       {&kTokyoShift, &kPatchShift},
       {},
       "EPSG:6668"},
      {"Tokyo to JGD2011, the grids in the other order",
       grid::Datum::kTokyo,
       6677,
       {patch, tky},
       {&kTokyoShift, &kPatchShift},
       {},
       "EPSG:6668"},
      {"Tokyo to JGD2000", grid::Datum::kTokyo, 2451, {tky}, {&kTokyoShift}, {}, "EPSG:4612"},
      {"Tokyo to JGD2000 zone I, 10 degrees off its meridian",
       grid::Datum::kTokyo,
       2443,
       {tky},
       {&kTokyoShift},
       {},
       "EPSG:4612"},
      {"JGD2000 to JGD2011", grid::Datum::kJgd2000, 6677, {patch}, {&kPatchShift}, {}, "EPSG:6668"},
      {"JGD2011 to Tokyo, backwards",
       grid::Datum::kJgd2011,
       30169,
       {tky, patch},
       {},
       {&kPatchShift, &kTokyoShift},
       "EPSG:4301"},
      {"JGD2000 to Tokyo, backwards",
       grid::Datum::kJgd2000,
       30169,
       {tky},
       {},
       {&kTokyoShift},
       "EPSG:4301"},
      {"JGD2011 to JGD2000, backwards",
       grid::Datum::kJgd2011,
       2451,
       {patch},
       {},
       {&kPatchShift},
       "EPSG:4612"},
  };
  PJ_CONTEXT* context = proj_context_create();
  for (const Case& c : cases) {
    const grid::GridGeometry g = TilesOf533945(c.datum);
    std::string error;
    // Starts true so that the check below proves a successful Create clears it.
    bool refused = true;
    auto georeference =
        Georeference::Create(g, c.zone, &error, ZoneLookup::kBuiltIn, &refused, c.grids);
    ASSERT_NE(georeference, nullptr) << c.name << ": " << error;
    EXPECT_FALSE(refused);
    EXPECT_TRUE(georeference->changes_datum()) << c.name;
    // True when the change is made by grids; the last test expects false when PROJ makes it.
    EXPECT_TRUE(georeference->projects_every_point()) << c.name;
    ASSERT_FALSE(georeference->notes().empty()) << c.name;
    // Each grid used must be named both in the first note and in the operation's name.
    for (const auto& grid : c.grids) {
      EXPECT_NE(georeference->notes().front().find(grid->name()), std::string::npos)
          << c.name << ": " << georeference->notes().front();
      EXPECT_NE(georeference->operation_name().find(grid->name()), std::string::npos)
          << georeference->operation_name();
    }
    // The source is the geographic CRS on the zone's own datum, so PROJ only projects. Starting
    // from the tiles' datum would mix PROJ's own shift into the reference values.
    PJ* raw = proj_create_crs_to_crs(context, c.geographic,
                                     ("EPSG:" + std::to_string(c.zone)).c_str(), nullptr);
    // Fixes the axis order to longitude, latitude in and easting, northing out, whatever the CRS
    // definitions say. It returns a new object, so raw must still be destroyed separately.
    PJ* projection = proj_normalize_for_visualization(context, raw);
    proj_destroy(raw);
    ASSERT_NE(projection, nullptr);
    const PlanePoint origin = PlaneGrid::SouthWestCorner(*georeference, g);
    PlaneGrid plane(*georeference, g, origin);
    std::vector<double> x(g.columns), y(g.columns), east(g.columns), north(g.columns);
    double worst = 0;
    for (int r = 0; r < g.rows; ++r) {
      ASSERT_TRUE(plane.Row(r, x, y)) << c.name;
      for (int col = 0; col < g.columns; ++col) {
        double lat = g.north_lat - r * g.lat_step, lon = g.west_lon + col * g.lon_step;
        // Each field is evaluated at the point as the previous one left it: the patch shift is
        // looked up at the JGD2000 position, not at the Tokyo one.
        for (const Field* field : c.forward) {
          double d_lat = 0, d_lon = 0;
          field->At(lat, lon, &d_lat, &d_lon);
          lat += d_lat, lon += d_lon;
        }
        for (const Field* field : c.backward) Unshift(*field, &lat, &lon);
        // The arrays hold longitude and latitude here, and PROJ overwrites them in place with
        // easting and northing.
        east[col] = lon;
        north[col] = lat;
      }
      proj_trans_generic(projection, PJ_FWD, east.data(), sizeof(double), east.size(), north.data(),
                         sizeof(double), north.size(), nullptr, 0, 0, nullptr, 0, 0);
      for (int col = 0; col < g.columns; ++col) {
        // Plane rows are measured from the south-western corner, so the origin is added back
        // before comparing with PROJ's full coordinates.
        worst = std::max({worst, std::fabs(x[col] + origin.east - east[col]),
                          std::fabs(y[col] + origin.north - north[col])});
      }
    }
    proj_destroy(projection);
    EXPECT_LT(worst, 1e-6) << c.name;
  }
  proj_context_destroy(context);
}

TEST(DatumGridTest, GridsThatCannotServeTheChangeAreRefusedOrNamedAsUnused) {
  const auto tky = Grid(ParText(2, kTokyoShift), "TKY2JGD.par");
  // Holds other values than tky but is of the same kind, so it is the kind that makes two files
  // clash.
  const auto tky_again = Grid(ParText(2, kConstant), "TKY2JGD-copy.par");
  const auto patch = Grid(ParText(16, kPatchShift), "patch.par");
  // A hole at mesh 53394511, where the tiles' points moved by the Tokyo shift fall.
  const auto holed_patch = Grid(
      ParText(16, kPatchShift, [](int r, int c) { return r == 4281 && c == 3171; }), "holed.par");
  struct Case {
    const char* name;
    grid::Datum datum;
    int zone;
    DatumGrids grids;
    const char* refusal;  // nullptr: accepted
    std::vector<const char*> notes;
  };
  // A missing step is treated differently by place. Tokyo to JGD2011 without the Tokyo file is
  // refused, as the patch can't start from the Tokyo datum; without the patch file it is accepted,
  // with a note that the two JGD datums are taken as the same. Files that don't fit the change are
  // named as unused and don't cause a refusal.
  const Case cases[] = {
      {"Tokyo to JGD2011 with the PatchJGD file alone",
       grid::Datum::kTokyo,
       6677,
       {patch},
       "the step to JGD2000 needs TKY2JGD.par as well",
       {}},
      {"two files of one kind",
       grid::Datum::kTokyo,
       2451,
       {tky, tky_again},
       "TKY2JGD.par and TKY2JGD-copy.par make the same change of datum",
       {}},
      {"a point without its parameters",
       grid::Datum::kTokyo,
       6677,
       {tky, holed_patch},
       "no datum parameter for the point at 35.",
       {}},
      {"Tokyo to JGD2011 with TKY2JGD.par alone",
       grid::Datum::kTokyo,
       6677,
       {tky},
       nullptr,
       {"Tokyo datum to JGD2000 by TKY2JGD.par", "JGD2000 and JGD2011 taken as the same"}},
      {"a file of a change not made",
       grid::Datum::kJgd2000,
       6677,
       {tky, patch},
       nullptr,
       {"JGD2000 to JGD2011 by patch.par", "TKY2JGD.par not used"}},
      {"no change of datum",
       grid::Datum::kTokyo,
       30169,
       {tky},
       nullptr,
       {"TKY2JGD.par not used: it changes the Tokyo datum to JGD2000, and the Tokyo datum to "
        "EPSG:30169 is no change of datum"}},
      {"only unused files: PROJ changes the datum",
       grid::Datum::kJgd2000,
       6677,
       {tky},
       nullptr,
       {"TKY2JGD.par not used", "by PROJ's", "the shift between JGD2000 and JGD2011 is left out"}},
  };
  for (const Case& c : cases) {
    std::string error;
    // Starts false, so a refusal must set it.
    bool refused = false;
    auto georeference = Georeference::Create(TilesOf533945(c.datum), c.zone, &error,
                                             ZoneLookup::kBuiltIn, &refused, c.grids);
    if (c.refusal != nullptr) {
      EXPECT_EQ(georeference, nullptr) << c.name;
      EXPECT_TRUE(refused) << c.name;
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
      continue;
    }
    ASSERT_NE(georeference, nullptr) << c.name << ": " << error;
    std::string notes;
    // The notes are joined so that an expected fragment may stand in any of them; the line end
    // keeps a match from running across two notes.
    for (const std::string& note : georeference->notes()) notes += note + "\n";
    for (const char* note : c.notes) {
      EXPECT_NE(notes.find(note), std::string::npos) << c.name << ": " << notes;
    }
  }
  // The refused point is named with the mesh and corner that lack a parameter.
  std::string error;
  // The refused flag is optional: null is passed for it here.
  EXPECT_EQ(Georeference::Create(TilesOf533945(grid::Datum::kTokyo), 6677, &error,
                                 ZoneLookup::kBuiltIn, nullptr, {tky, holed_patch}),
            nullptr);
  EXPECT_NE(error.find("JGD2000 to JGD2011: 35."), std::string::npos) << error;
  // Only the second mesh's six digits are checked, because the point reported may lie in any of
  // the four meshes that share the missing corner: 53394500, 53394501, 53394510 or 53394511. The
  // corner itself is the same for all four.
  EXPECT_NE(error.find("third mesh 533945"), std::string::npos) << error;
  EXPECT_NE(error.find("53394511 is not in holed.par"), std::string::npos) << error;
}

// Without grids, a change of datum by PROJ tells its accuracy and area of use.
TEST(DatumGridTest, WithoutGridsTheNoteGivesPrecisionAndAreaOfUse) {
  struct Case {
    grid::Datum datum;
    int zone;
    std::vector<const char*> notes;
  };
  // The first two cases must also name the parameter file that would improve the change. The last
  // stops at JGD2000, so its accuracy is the one PROJ gives for the Tokyo step.
  for (const Case& c :
       {Case{grid::Datum::kTokyo,
             6677,
             {"Tokyo datum to EPSG:6677 by PROJ's", "(accuracy ", "area of use: ",
              "--datum-grid TKY2JGD.par", "shift between JGD2000 and JGD2011 is left out"}},
        Case{grid::Datum::kJgd2000,
             6677,
             {"JGD2000 to EPSG:6677 by PROJ's", "area of use: ", "up to about 5 m",
              "--datum-grid touhokutaiheiyouoki2011.par"}},
        Case{grid::Datum::kTokyo, 2451, {"Tokyo datum to EPSG:2451", "(accuracy 9 m"}}}) {
    std::string error;
    auto georeference = Georeference::Create(TilesOf533945(c.datum), c.zone, &error);
    ASSERT_NE(georeference, nullptr) << error;
    EXPECT_FALSE(georeference->projects_every_point());
    std::string notes;
    for (const std::string& note : georeference->notes()) notes += note + "\n";
    for (const char* note : c.notes) {
      EXPECT_NE(notes.find(note), std::string::npos) << c.zone << ": " << notes;
    }
  }
  std::string error;
  // Zone 2451 is on JGD2000 itself, so there is no change of datum and nothing to note.
  auto same = Georeference::Create(TilesOf533945(grid::Datum::kJgd2000), 2451, &error);
  ASSERT_NE(same, nullptr) << error;
  EXPECT_TRUE(same->notes().empty());
  EXPECT_FALSE(same->changes_datum());
}

}  // namespace
}  // namespace tolven::geo
