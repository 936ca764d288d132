// tolven-convert --datum-grid and --crs as a user runs them: the grids applied, refused input
// named with exit status 2 and nothing written, and what standard error says of the change.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "geo/datum_grid.h"
#include "geo/georeference.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::testing {
namespace {

// The two inputs start from different datums, which decides the grids they need: the tile is on
// the Tokyo datum, the DEM on JGD2000.
const std::string kTile = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/533945.mem";
const std::string kJgd2000Dem =
    std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-5339-45-11-DEM5A-20150401.xml";

// Runs the built program itself, so the tests judge it by its exit status, its standard error and
// the file it leaves.
ProgramOutcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

// A parameter file of constant shifts (seconds) over the third meshes of rows [row0, row1] and
// columns [column0, column1]; 533945's are rows 4280-4289, columns 3170-3179.
std::string ConstantPar(int header_lines, double d_lat, double d_lon, int row0 = 4270,
                        int row1 = 4300, int column0 = 3160, int column1 = 3190) {
  // The same shift at every code makes the expected position independent of how values are
  // interpolated between meshes. The default ranges reach about ten meshes beyond 533945 on each
  // side, so a point moved by some seconds still finds parameters. Row 4270 and column 3160 give
  // the first code, 53393400.
  std::string text;
  for (int i = 0; i < header_lines; ++i) text += "header\r\n";
  for (int r = row0; r <= row1; ++r) {
    for (int c = column0; c <= column1; ++c) {
      char line[64];
      // Eight digits, two fields of nine and the line end make 30 characters for the shifts used
      // here, well within the buffer.
      std::snprintf(line, sizeof line, "%08lld %9.5f %9.5f\r\n",
                    static_cast<long long>(geo::ThirdMeshCode(r, c)), d_lat, d_lon);
      text += line;
    }
  }
  return text;
}

// The first vertex of an OBJ (the north-western point) plus the origin written in the file.
geo::PlanePoint FirstVertex(const std::string& obj) {
  // Vertices are written relative to the origin, so the two must be added to get plane
  // coordinates. The origin line has to come before the first vertex, because reading stops there.
  geo::PlanePoint origin, vertex;
  std::istringstream in(obj);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# origin ", 0) == 0) {
      std::sscanf(line.c_str(), "# origin %lf %lf", &origin.east, &origin.north);
    } else if (line.rfind("v ", 0) == 0) {
      std::sscanf(line.c_str(), "v %lf %lf", &vertex.east, &vertex.north);
      break;
    }
  }
  return {vertex.east + origin.east, vertex.north + origin.north};
}

// Each run's first vertex is compared with a position worked out separately: the shifts are added
// to the point by hand, then projected in a zone of the same datum. The patch's 0.0125 seconds of
// latitude are about 0.4 m on the ground, so a grid left out would show clearly against the 1 mm
// tolerance.
TEST(DatumGridCommandTest, GridsMoveTokyoTilesAndJgd2000DataBeforeTheProjection) {
  TempDir dir;
  const std::string tky = dir.Write("TKY2JGD.par", ConstantPar(2, 11.5, -9.25));
  const std::string patch = dir.Write("patch.par", ConstantPar(16, -0.0125, 0.0375));
  const std::string out = (dir.path() / "t.obj").string();
  // The tile's north-western point, and the DEM's (row 0, column 40 of mesh 53394511: its data
  // start there), on their own datums.
  const double tile_lat = 35.75 - 0.75 / 3600, tile_lon = 139.625 + 1.125 / 3600;
  // Column 40 lies 40 x 0.2 + 0.1 = 8.1 seconds east of the mesh's western edge at 139.6375; the
  // latitude is 0.1 seconds south of its northern edge, 35 degrees 41 minutes.
  const double dem_lat = 35 + 41.0 / 60 - 0.1 / 3600, dem_lon = 139.6375 + (0.1 + 40 * 0.2) / 3600;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    double lat, lon;  // the first point on the zone's datum, as the grids move it
    const char* note;
  };
  // Shifts add up when two grids are chained: Tokyo to JGD2011 moves the point by 11.5 - 0.0125 =
  // 11.4875 seconds of latitude and -9.25 + 0.0375 = -9.2125 of longitude. The last case passes no
  // --crs and expects the same zone as EPSG:6677.
  const Case cases[] = {
      {"Tokyo to JGD2011",
       {"--crs", "EPSG:6677", "--datum-grid", tky, "--datum-grid", patch, kTile},
       tile_lat + (11.5 - 0.0125) / 3600,
       tile_lon + (-9.25 + 0.0375) / 3600,
       "Tokyo datum to JGD2000 by "},
      {"Tokyo to JGD2000",
       {"--crs", "EPSG:2451", "--datum-grid", tky, kTile},
       tile_lat + 11.5 / 3600,
       tile_lon - 9.25 / 3600,
       "TKY2JGD.par (GSI's parameters"},
      {"JGD2000 to JGD2011, the default zone",
       {"--datum-grid", patch, kJgd2000Dem},
       dem_lat - 0.0125 / 3600,
       dem_lon + 0.0375 / 3600,
       "JGD2000 to JGD2011 by "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--format", "obj", "-o", out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramOutcome outcome = RunConvert(arguments);
    // Stop here on failure: the cases share one output path, so the file read below could be the
    // previous case's.
    ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(c.note), std::string::npos) << c.name << ": " << outcome.err;
    const std::string obj = ReadFileBytes(out);
    // The OBJ names the grids in the order they are applied, then the zone. In the case without
    // --crs, arguments[1] is the path of the patch file, which matches neither code and so selects
    // the last branch.
    const std::string transformation = c.arguments[1] == "EPSG:6677" ? "TKY2JGD.par + patch.par + "
                                       : c.arguments[1] == "EPSG:2451" ? "TKY2JGD.par + "
                                                                       : "patch.par + ";
    EXPECT_NE(obj.find("transformation " + transformation + "Japan Plane Rectangular CS zone IX"),
              std::string::npos)
        << c.name;
    // The expected position: the zone's projection alone of the moved point.
    grid::GridGeometry g;
    g.rows = g.columns = 2;
    g.lat_step = g.lon_step = 0.001;
    g.north_lat = c.lat;
    g.west_lon = c.lon;
    const bool jgd2000 = c.arguments[1] == "EPSG:2451";
    // The geometry takes the zone's own datum, since c.lat and c.lon have already been moved; the
    // Tokyo datum or a JGD2000 source here would bring in a second change of datum.
    g.datum = jgd2000 ? grid::Datum::kJgd2000 : grid::Datum::kJgd2011;
    std::string error;
    auto zone = geo::Georeference::Create(g, jgd2000 ? 2451 : 6677, &error);
    ASSERT_NE(zone, nullptr) << error;
    const geo::PlanePoint want = zone->Project(c.lat, c.lon);
    const geo::PlanePoint got = FirstVertex(obj);
    EXPECT_NEAR(got.east, want.east, 0.001) << c.name;  // written to the millimetre
    EXPECT_NEAR(got.north, want.north, 0.001) << c.name;
  }
}

// Refusals come from reading a grid file, from the choice of grids for the data's datum, and from
// a point that the parameters do not cover. All must leave an existing output file as it was.
TEST(DatumGridCommandTest, GridsThatCannotBeUsedAreRefusedAndNothingWritten) {
  TempDir dir;
  const std::string tky = dir.Write("TKY2JGD.par", ConstantPar(2, 11.5, -9.25));
  const std::string patch = dir.Write("patch.par", ConstantPar(16, -0.0125, 0.0375));
  std::string damaged = ConstantPar(2, 11.5, -9.25);
  damaged.replace(damaged.find("\r\n53393401") + 2, 8, "5339340x");
  const std::string bad = dir.Write("bad.par", damaged);
  // Sixteen header lines as in the patch file, but one value after the code instead of two: a
  // height correction, not a shift of latitude and longitude.
  const std::string height = dir.Write("h.par", std::string(16, '\n') + "53394511  -0.0123\n");
  // Parameters that end west of the tile.
  const std::string short_of =
      dir.Write("short.par", ConstantPar(2, 11.5, -9.25, 4270, 4300, 3160, 3175));
  // The output path already holds a file, so a run that opened or emptied it before refusing its
  // input would be noticed.
  const std::string out = (dir.path() / "old.obj").string();
  dir.Write("old.obj", "older file");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {"a damaged line",
       {"--crs", "EPSG:2451", "--datum-grid", bad, kTile},
       "bad.par line 4: not a parameter line: '5339340x' is no third-mesh code"},
      {"no such file",
       {"--crs", "EPSG:2451", "--datum-grid", tky + ".gz", kTile},
       "TKY2JGD.par.gz: cannot be opened"},
      {"height corrections", {"--datum-grid", height, kJgd2000Dem}, "PatchJGD(H)"},
      {"a point without parameters",
       {"--crs", "EPSG:6677", "--datum-grid", short_of, kTile},
       "no datum parameter for the point at 35."},
      {"PatchJGD without TKY2JGD.par for Tokyo data",
       {"--crs", "EPSG:6677", "--datum-grid", patch, kTile},
       "needs TKY2JGD.par as well"},
      {"two TKY2JGD files",
       {"--crs", "EPSG:6677", "--datum-grid", tky, "--datum-grid", tky, kTile},
       "make the same change of datum"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--format", "obj", "-o", out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramOutcome outcome = RunConvert(arguments);
    EXPECT_EQ(outcome.status, 2) << c.name << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << c.name << ": " << outcome.err;
    EXPECT_EQ(ReadFileBytes(out), "older file") << c.name;
  }
}

// The runs succeed without any grid, but the user must be told which change was made and which
// option would improve it. With -q these notes still have to appear, while data already on the
// zone's datum must give no output at all.
TEST(DatumGridCommandTest, WithoutGridsStandardErrorTellsHowFarTheChangeIsToBeTrusted) {
  TempDir dir;
  const std::string out = (dir.path() / "t.obj").string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<const char*> notes;  // empty: nothing on standard error
  };
  const Case cases[] = {
      {"Tokyo tiles to JGD2011",
       {"--crs", "EPSG:6677", kTile},
       {"Tokyo datum to EPSG:6677 by PROJ's", "accuracy 10 m",
        "area of use: ", "--datum-grid TKY2JGD.par"}},
      {"JGD2000 data to JGD2011",
       {"--crs", "EPSG:6677", kJgd2000Dem},
       {"JGD2000 to EPSG:6677 by PROJ's", "is left out", "up to about 5 m",
        "--datum-grid touhokutaiheiyouoki2011.par"}},
      {"JGD2000 data in a JGD2000 zone", {"--crs", "EPSG:2451", kJgd2000Dem}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--format", "obj", "-q", "-o", out};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramOutcome outcome = RunConvert(arguments);
    ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.err;
    // With no notes the loop below checks nothing, so silence needs its own test.
    if (c.notes.empty()) EXPECT_EQ(outcome.err, "") << c.name;
    for (const char* note : c.notes) {
      EXPECT_NE(outcome.err.find(note), std::string::npos) << c.name << ": " << outcome.err;
    }
  }
  // Each run writes to the same path, so this reads the last case's output; the EPSG:2451 case has
  // to stay last.
  EXPECT_NE(ReadFileBytes(out).find("EPSG:2451 JGD2000 / Japan Plane Rectangular CS IX"),
            std::string::npos);
}

}  // namespace
}  // namespace tolven::testing
