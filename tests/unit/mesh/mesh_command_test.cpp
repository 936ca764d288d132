// tolven-convert --format as a user runs it: usage errors, refusals, and what is left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::testing {
namespace {

using Outcome = ProgramOutcome;

const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";
const std::string kCoast = std::string(TOLVEN_SOURCE_DIR) + "/samples/coast-1x1/503366.mem";

Outcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

TEST(MeshCommandTest, BadUsageIsRefusedWithAMessageAndNothingWritten) {
  TempDir dir;
  const std::string out = (dir.path() / "old.stl").string();
  dir.Write("old.stl", "older file");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--format", "ply"}, "--format must be dxf, stl, obj or glb, not 'ply'"},
      {{"--format", "stl", "--crs", "EPSG:4326"}, "--crs must be a Japan Plane Rectangular zone"},
      {{"--format", "stl", "--origin", "12"}, "--origin must be E,N in metres"},
      {{"--format", "stl", "--origin", "1,x"}, "--origin must be E,N in metres"},
      {{"--format", "stl", "--elevation", "rounded"}, "--elevation must be exact or whole"},
      {{"--format", "stl", "--sea-as", "land"}, "--sea-as must be value or hole"},
      {{"--format", "stl", "--solid", "-3"}, "--solid needs the base depth"},
      {{"--format", "stl", "--solid", "10", "--sea-as", "hole"},
       "cannot be combined with --sea-as hole"},
      {{"--format", "obj", "--mesh", "polyface"}, "--mesh applies to --format dxf only"},
      {{"--format", "dxf", "--mesh", "bezier", "--sea-as", "hole"}, "--mesh bezier is one surface"},
      {{"--format", "obj", "--solid", "10"}, "--solid applies to --format stl only"},
      {{"--format", "dxf", "--ratio", "150"}, "--ratio does not apply"},
      {{"--format", "dxf", "--surface", "bezier"}, "with --format dxf use --mesh"},
      {{"--format", "dxf", "--sea", "x"}, "--sea 'x'"},
      {{"--scale", "grid"}, "--scale must be true"},
      {{"--crs", "EPSG:30169"}, "--format dxf|stl|obj|glb is needed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-o", out, kCoast});
    const Outcome outcome = RunConvert(arguments);
    EXPECT_EQ(outcome.status, 2) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadFileBytes(out), "older file") << c.message;
  }
}

TEST(MeshCommandTest, AnOutputThatIsAnInputIsRefusedAndTheInputKept) {
  TempDir dir;
  const std::string tile = dir.Write("503366.mem", ReadFileBytes(kCoast));
  const std::string link = (dir.path() / "link.stl").string();
  std::filesystem::create_symlink(tile, link);
  for (const std::string& out : {tile, link}) {
    const Outcome outcome = RunConvert({"--format", "stl", "-o", out, tile});
    EXPECT_EQ(outcome.status, 2) << out;
    EXPECT_NE(outcome.err.find(tile), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadFileBytes(tile), ReadFileBytes(kCoast));
  }
}

TEST(MeshCommandTest, TilesThatDoNotFillTheirRectangleNeedFillMissing) {
  TempDir dir;
  const std::string out = (dir.path() / "gap.obj").string();
  const std::vector<std::string> tiles = {kRidge + "533945.mem", kRidge + "533936.mem"};
  std::vector<std::string> arguments = {"--format", "obj", "-o", out};
  arguments.insert(arguments.end(), tiles.begin(), tiles.end());
  EXPECT_EQ(RunConvert(arguments).status, 2);
  arguments.insert(arguments.begin(), "--fill-missing");
  const Outcome filled = RunConvert(arguments);
  EXPECT_EQ(filled.status, 0) << filled.err;
  EXPECT_NE(filled.err.find("2 missing tiles of the 2 x 2 rectangle read as sea"),
            std::string::npos)
      << filled.err;
  EXPECT_NE(ReadFileBytes(out).find("\nf "), std::string::npos);
}

TEST(MeshCommandTest, AJgd2011ZoneNamesItsTransformationOnStandardError) {
  TempDir dir;
  const std::string out = (dir.path() / "t.glb").string();
  const Outcome tokyo = RunConvert({"--format", "glb", "--density", "1/4", "-o", out, kCoast});
  EXPECT_EQ(tokyo.status, 0) << tokyo.err;
  EXPECT_EQ(tokyo.err, "");
  const Outcome jgd =
      RunConvert({"--format", "glb", "--crs", "EPSG:6676", "--density", "1/4", "-o", out, kCoast});
  EXPECT_EQ(jgd.status, 0) << jgd.err;
  EXPECT_NE(jgd.err.find("Tokyo datum to EPSG:6676 by PROJ's \"Tokyo to JGD"), std::string::npos)
      << jgd.err;
  EXPECT_NE(ReadFileBytes(out).find("\"crs\":\"EPSG:6676\""), std::string::npos);
}

TEST(MeshCommandTest, OriginZeroKeepsAbsoluteCoordinates) {
  const Outcome outcome =
      RunConvert({"--format", "obj", "--origin", "0,0", "--density", "1/4", "-o", "-", kCoast});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("# origin 0.000 0.000 (add to x and y for EPSG:30164"),
            std::string::npos);
  // Zone IV's origin is at 133.5 E, 33 N: this coast lies some 20 km east and 90 km north.
  const std::size_t v = outcome.out.find("\nv ");
  ASSERT_NE(v, std::string::npos);
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(outcome.out.c_str() + v + 1, "v %lf %lf %lf", &x, &y, &z), 3);
  EXPECT_GT(x, 10000);
  EXPECT_LT(x, 40000);
  EXPECT_GT(y, 50000);
  EXPECT_LT(y, 120000);
}

// The mesh outputs and FGD DEM input are part of tolven-convert itself: a copy of it alone in a
// folder of its own (nothing beside it, no other program to find) converts every format, and FGD
// DEM data, as the build's does.
TEST(MeshCommandTest, ACopyOfTheProgramAloneWritesEveryOutput) {
  TempDir dir;
  const std::filesystem::path alone = dir.path() / "alone" / "tolven-convert";
  std::filesystem::create_directories(alone.parent_path());
  std::filesystem::copy_file(TOLVEN_CONVERT_PATH, alone);
  std::filesystem::permissions(alone, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  const std::string fgd_zip =
      std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-533945-DEM10B-20161001.zip";
  const std::vector<std::string> runs[] = {
      {"--density", "1/4", kCoast},
      {"--format", "stl", "--density", "1/4", kCoast},
      {"--format", "obj", "--density", "1/4", kCoast},
      {"--format", "glb", "--density", "1/4", kCoast},
      {"--format", "dxf", "--mesh", "polyface", "--density", "1/4", kCoast},
      {"--format", "stl", "--step", "4", fgd_zip},
  };
  for (const std::vector<std::string>& run : runs) {
    std::vector<std::string> arguments = {"-q", "-o", "-"};
    arguments.insert(arguments.end(), run.begin(), run.end());
    const Outcome copy = RunProgram(alone.string(), arguments);
    const Outcome built = RunConvert(arguments);
    ASSERT_EQ(copy.status, 0) << run[0] << " " << run[1] << ": " << copy.err;
    EXPECT_EQ(copy.err, built.err) << run[0] << " " << run[1];
    EXPECT_FALSE(copy.out.empty()) << run[0] << " " << run[1];
    EXPECT_EQ(copy.out, built.out) << run[0] << " " << run[1];
  }
}

// A file that looks like no tile converts with a warning naming it, as the DXF command does;
// --strict refuses it and writes nothing. A real tile passes --strict without a word.
TEST(MeshCommandTest, AFileThatLooksLikeNoTileIsWarnedOfAndStrictRefusesIt) {
  TempDir dir;
  const std::string odd = dir.Write("533970.mem", "not a tile at all\r\nnor this\r\n");
  const std::string out = (dir.path() / "out.stl").string();
  const Outcome warned = RunConvert({"--format", "stl", "-q", "-o", out, odd});
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_NE(warned.err.find("tolven-convert: warning: "), std::string::npos) << warned.err;
  EXPECT_NE(warned.err.find(odd), std::string::npos) << warned.err;
  EXPECT_TRUE(std::filesystem::exists(out));

  const std::string strict_out = (dir.path() / "strict.stl").string();
  const Outcome refused = RunConvert({"--format", "stl", "--strict", "-q", "-o", strict_out, odd});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.find("warning: "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(odd), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(strict_out));

  const Outcome real = RunConvert({"--format", "stl", "--strict", "-q", "-o", "-", kCoast});
  EXPECT_EQ(real.status, 0);
  EXPECT_TRUE(real.err.empty()) << real.err;
}

}  // namespace
}  // namespace tolven::testing
