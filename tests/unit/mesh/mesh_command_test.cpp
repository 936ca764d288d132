// tolven-convert --format as a user runs it: usage errors, refusals, and what is left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace tolven::testing {
namespace {

using Outcome = ProgramOutcome;

const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";
const std::string kCoast = std::string(TOLVEN_SOURCE_DIR) + "/samples/coast-1x1/503366.mem";
const std::string kFgdXml =
    std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml";
const char* const kFormats[] = {"obj", "dxf", "stl", "glb"};

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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
      {{"--format", "ply"}, "--format must be dxf, stl, obj, glb, landxml, tif or png, not 'ply'"},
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
      {{"--format", "stl", "--surface", "bezier"}, "with --format dxf use --mesh"},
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
  const Outcome tokyo =
      RunConvert({"-q", "--format", "glb", "--density", "1/4", "-o", out, kCoast});
  EXPECT_EQ(tokyo.status, 0) << tokyo.err;
  EXPECT_EQ(tokyo.err, "");
  const Outcome jgd = RunConvert(
      {"-q", "--format", "glb", "--crs", "EPSG:6676", "--density", "1/4", "-o", out, kCoast});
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

// Two tiles far apart (the ridge's and the coast's) span 22 x 48 meshes: --fill-missing takes
// no more than 64 tiles' rectangle unless --max-tiles asks for a larger one, and says how large
// it would be. Nothing is written when it refuses.
TEST(MeshCommandTest, FillMissingIsBoundedUnlessMaxTilesAsksForMore) {
  TempDir dir;
  const std::string out = (dir.path() / "far.glb").string();
  // 533930 and 534730 lie in one row of meshes, 65 apart.
  const std::string west = dir.Write("533930.mem", ReadFileBytes(kRidge + "533935.mem"));
  const std::string east = dir.Write("534730.mem", ReadFileBytes(kRidge + "533936.mem"));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;  // in standard error, or (status 0) in standard output
  };
  const Case cases[] = {
      {"far apart",
       {"--format", "glb", "--fill-missing", "-o", out, kRidge + "533935.mem", kCoast},
       2,
       "--fill-missing: the tiles span 22 x 48 meshes (1,054 missing), more than 64 tiles; name "
       "tiles closer together, or allow it with --max-tiles 1056"},
      {"far apart, a larger bound still too small",
       {"--format", "glb", "--fill-missing", "--max-tiles", "1000", "-o", out,
        kRidge + "533935.mem", kCoast},
       2,
       "more than 1000 tiles"},
      {"one more than 64",
       {"--format", "stl", "--fill-missing", "-o", out, west, east},
       2,
       "the tiles span 1 x 65 meshes (63 missing)"},
      {"one more than 64, asked for",
       {"--list", "--fill-missing", "--max-tiles=65", west, east},
       0,
       "1 rows x 65 columns, 2 tiles, 63 missing (read as sea)\n"
       "row 1 column 1  533930.mem  東沢　　　　　　　　\n"
       "row 1 column 2  533931 missing\n"},
      {"a 2 x 2 rectangle, bounded below it",
       {"--format", "obj", "--fill-missing", "--max-tiles", "3", "-o", out, kRidge + "533945.mem",
        kRidge + "533936.mem"},
       2,
       "the tiles span 2 x 2 meshes (2 missing), more than 3 tiles"},
      {"more tiles named than allowed",
       {"--format", "obj", "--fill-missing", "--max-tiles", "1", "-o", out, kRidge + "533945.mem",
        kRidge + "533946.mem"},
       2,
       "2 tiles named, more than --max-tiles 1"},
      {"without --fill-missing",
       {"--format", "obj", "--max-tiles", "100", "-o", out, kCoast},
       2,
       "--max-tiles applies with --fill-missing"},
      {"not a count",
       {"--format", "obj", "--fill-missing", "--max-tiles", "0", "-o", out, kCoast},
       2,
       "--max-tiles must be a whole number of tiles, 1 or more, not '0'"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunConvert(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.err;
    EXPECT_NE((c.status == 0 ? outcome.out : outcome.err).find(c.message), std::string::npos)
        << c.name << ": " << outcome.err << outcome.out;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
  }
}

// --list with --fill-missing shows the rectangle it would fill, the missing tiles by mesh code.
TEST(MeshCommandTest, ListWithFillMissingShowsTheRectangleAndItsGaps) {
  const Outcome outcome =
      RunConvert({"--list", "--fill-missing", kRidge + "533935.mem", kRidge + "533946.mem"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out,
            "2 rows x 2 columns, 2 tiles, 2 missing (read as sea)\n"
            "row 1 column 1  533945 missing\n"
            "row 1 column 2  533946.mem  西谷　　　　　　　　\n"
            "row 2 column 1  533935.mem  東沢　　　　　　　　\n"
            "row 2 column 2  533936 missing\n");
}

// A grid without a single face: an all-sea tile left open, or a step that leaves one point. Every
// format refuses it (an empty STL, OBJ or DXF, or a glTF of no indices, is no output), and an
// older file of that name is left as it was, with no staged file beside it.
TEST(MeshCommandTest, NothingToWriteIsRefusedAndTheOlderFileKept) {
  TempDir dir;
  const std::string sea = dir.Write(
      "503366.mem", TileFileBytes("503366", "sea", [](int, int) { return std::string("-9999"); }));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {"all sea left open",
       {"--sea-as", "hole", sea},
       "nothing to write: no cell of the grid has heights at all four corners"},
      {"all sea left open, every fourth point",
       {"--sea-as", "hole", "--density", "1/4", sea},
       "nothing to write: no cell of the grid has heights at all four corners"},
      {"one point of FGD DEM data",
       {"--step", "1000", kFgdXml},
       "nothing to write: the grid is 1 x 1 points, without a cell between them"},
  };
  for (const Case& c : cases) {
    for (const char* format : kFormats) {
      const std::string name = std::string("old.") + format;
      const std::string out = dir.Write(name, "older file");
      std::vector<std::string> arguments = {"--format", format, "-q", "-o", out};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const Outcome outcome = RunConvert(arguments);
      EXPECT_EQ(outcome.status, 2) << c.name << " " << format << ": " << outcome.err;
      EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
      EXPECT_EQ(ReadFileBytes(out), "older file") << c.name << " " << format;
      EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"503366.mem", name}))
          << c.name << " " << format;
      std::filesystem::remove(out);
    }
  }
}

// What is wrong with the numbers of an output: every coordinate must be a finite number, and in
// OBJ and DXF millimetre text ("-12.345"). Empty when they are all sound.
std::string NumberFault(const std::string& format, const std::string& bytes) {
  static const std::regex millimetres("-?[0-9]+\\.[0-9]{3}");
  auto text_fault = [](const std::string& value) {
    return std::regex_match(value, millimetres) && std::isfinite(std::stod(value))
               ? std::string()
               : "'" + value + "'";
  };
  if (format == "obj") {
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("v ", 0) != 0) continue;
      std::istringstream fields(line.substr(2));
      for (std::string value; fields >> value;) {
        if (std::string fault = text_fault(value); !fault.empty()) return fault;
      }
    }
    return "";
  }
  if (format == "dxf") {
    // Group codes 10 to 39 are coordinates; values may have leading spaces.
    std::istringstream lines(bytes);
    for (std::string code, value; std::getline(lines, code) && std::getline(lines, value);) {
      const int group = std::atoi(code.c_str());
      if (!value.empty() && value.back() == '\r') value.pop_back();
      value.erase(0, value.find_first_not_of(' '));
      if (group >= 10 && group <= 39) {
        if (std::string fault = text_fault(value); !fault.empty()) return fault;
      }
    }
    return "";
  }
  auto float_fault = [&bytes](std::size_t at) {
    float value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return std::isfinite(value) ? std::string() : "a float " + std::to_string(value);
  };
  if (format == "stl") {
    std::uint32_t triangles = 0;
    std::memcpy(&triangles, bytes.data() + 80, 4);
    if (bytes.size() != 84 + 50ull * triangles) return "the size";
    for (std::size_t t = 0; t < triangles; ++t) {
      for (std::size_t k = 0; k < 12; ++k) {
        if (std::string fault = float_fault(84 + 50 * t + 4 * k); !fault.empty()) return fault;
      }
    }
    return "";
  }
  // glTF: the JSON holds no inf or nan, and the vertex view (positions and normals) finite floats
  // only.
  std::uint32_t json_size = 0;
  std::memcpy(&json_size, bytes.data() + 12, 4);
  const std::string json = bytes.substr(20, json_size);
  for (const char* word : {"inf", "nan", "INF", "NAN"}) {
    if (json.find(word) != std::string::npos) return std::string("'") + word + "' in the JSON";
  }
  std::smatch view;
  if (!std::regex_search(json, view,
                         std::regex("\"byteOffset\":([0-9]+),\"byteLength\":([0-9]+),"
                                    "\"byteStride\":24,\"target\":34962"))) {
    return "no vertex view";
  }
  const std::size_t bin = 20 + json_size + 8;
  const std::size_t offset = std::stoul(view[1]), length = std::stoul(view[2]);
  for (std::size_t at = 0; at < length; at += 4) {
    if (std::string fault = float_fault(bin + offset + at); !fault.empty()) return fault;
  }
  return "";
}

// Options whose coordinates the format cannot hold are refused before the output is opened (the
// older file stays); within the range every number reaches the file finite and well formed. The
// origin is written to the millimetre in every format; OBJ and DXF write every coordinate so,
// up to 9e12 m; STL and glTF hold 32-bit floats.
TEST(MeshCommandTest, NumbersBeyondWhatTheFormatHoldsAreRefusedTheRestWrittenFinite) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> refused_in;  // the formats that refuse it
    std::string message;
  };
  const std::vector<std::string> every(std::begin(kFormats), std::end(kFormats));
  const std::vector<std::string> text = {"obj", "dxf"};
  const Case cases[] = {
      {"origin 1e16", {"--origin", "1e16,0", kCoast}, every, "--origin 1e+16 m lies beyond 9e12 m"},
      {"origin 1e308", {"--origin", "1e308,1e308", kCoast}, every, "--origin 1e+308 m"},
      {"origin -1e13 north", {"--origin", "0,-1e13", kCoast}, every, "--origin -1e+13 m"},
      {"origin 5e12", {"--origin", "5e12,-5e12", kCoast}, {}, ""},
      {"FGD sea 1e16", {"--sea", "1e16", kFgdXml}, text, "z would reach 1e+16 m (--sea)"},
      {"FGD sea -1e16", {"--sea", "-1e16", kFgdXml}, text, "z would reach -1e+16 m (--sea)"},
      {"FGD sea 1e39", {"--sea", "1e39", kFgdXml}, every, "z would reach 1e+39 m (--sea)"},
      {"FGD sea 1e12", {"--sea", "1e12", kFgdXml}, {}, ""},
  };
  for (const Case& c : cases) {
    for (const char* format : kFormats) {
      const std::string label = std::string(c.name) + " " + format;
      const std::string out = dir.Write(std::string("out.") + format, "older file");
      std::vector<std::string> arguments = {"--format", format, "-q", "--density",
                                            "1/4",      "-o",   out};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const Outcome outcome = RunConvert(arguments);
      const bool refused =
          std::find(c.refused_in.begin(), c.refused_in.end(), format) != c.refused_in.end();
      if (refused) {
        EXPECT_EQ(outcome.status, 2) << label;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << label << ": " << outcome.err;
        EXPECT_EQ(ReadFileBytes(out), "older file") << label;
      } else {
        ASSERT_EQ(outcome.status, 0) << label << ": " << outcome.err;
        EXPECT_EQ(NumberFault(format, ReadFileBytes(out)), "") << label;
      }
    }
  }
  // The base of a solid: 1e39 m below the lowest point is beyond a float, 1e30 m is not.
  for (const auto& [depth, refused] : {std::pair{"1e39", true}, std::pair{"1e30", false}}) {
    const std::string out = dir.Write("solid.stl", "older file");
    const Outcome outcome = RunConvert(
        {"--format", "stl", "--solid", depth, "-q", "--density", "1/4", "-o", out, kCoast});
    if (refused) {
      EXPECT_EQ(outcome.status, 2) << depth;
      EXPECT_NE(
          outcome.err.find("z would reach -1e+39 m (the --solid base below the lowest point)"),
          std::string::npos)
          << outcome.err;
      EXPECT_EQ(ReadFileBytes(out), "older file");
    } else {
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(NumberFault("stl", ReadFileBytes(out)), "");
    }
  }
}

// A folder of 50 m tiles stands for the tiles in it, in every command, as a folder of DEM files
// does for its files: the same file, listing and status as naming the tiles one by one.
TEST(MeshCommandTest, AFolderOfTilesStandsForItsTiles) {
  TempDir dir;
  const std::string ridge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2";
  const std::vector<std::string> tiles = {kRidge + "533946.mem", kRidge + "533935.mem",
                                          kRidge + "533945.mem", kRidge + "533936.mem"};
  const std::vector<std::string> commands[] = {
      {"--density", "1/2"},  // the dialog's DXF
      {"--surface", "bezier", "--density", "1/4"},
      {"--format", "stl", "--density", "1/2"},
      {"--format", "dxf", "--mesh", "polyface", "--density", "1/4"},
      {"--list"},
      {"--list", "--fill-missing"},
  };
  for (const std::vector<std::string>& command : commands) {
    const bool list = command[0] == "--list";
    std::string bytes[2];
    Outcome outcomes[2];
    for (int named = 0; named < 2; ++named) {
      const std::string out = (dir.path() / (named == 0 ? "folder.out" : "named.out")).string();
      std::vector<std::string> arguments = command;
      if (!list) arguments.insert(arguments.end(), {"-q", "-o", out});
      if (named == 1) {
        arguments.insert(arguments.end(), tiles.begin(), tiles.end());
      } else {
        arguments.push_back(ridge + "/");
      }
      outcomes[named] = RunConvert(arguments);
      EXPECT_EQ(outcomes[named].status, 0) << command[0] << ": " << outcomes[named].err;
      if (!list) bytes[named] = ReadFileBytes(out);
    }
    EXPECT_EQ(outcomes[0].err, outcomes[1].err) << command[0];
    EXPECT_TRUE(outcomes[0].out == outcomes[1].out) << command[0];
    EXPECT_TRUE(bytes[0] == bytes[1]) << command[0];
    if (!list) {
      EXPECT_GT(bytes[0].size(), 1000u) << command[0];
    }
  }
  // A folder that holds anything the DEM search reads (a DEM file, a folder) is searched for DEM
  // files, which the tiles are not.
  std::filesystem::create_directories(dir.path() / "mixed" / "inner");
  dir.Write("mixed/533945.mem", ReadFileBytes(kRidge + "533945.mem"));
  const Outcome mixed = RunConvert(
      {"--format", "obj", "-o", (dir.path() / "m.obj").string(), (dir.path() / "mixed").string()});
  EXPECT_EQ(mixed.status, 2) << mixed.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "m.obj"));
}

// Without --format the output's extension names the format, in any case, as --format's names
// do; a .dxf file, standard output and any other name stay the dialog's DXF.
TEST(MeshCommandTest, TheOutputsExtensionNamesTheFormat) {
  TempDir dir;
  struct Case {
    const char* output;
    std::vector<std::string> same_as;  // the options that write the same bytes
  };
  const Case cases[] = {
      {"a.stl", {"--format", "stl"}},    {"b.OBJ", {"--format", "obj"}},
      {"c.glb", {"--format", "GLB"}},    {"d.Glb", {"--format", "gltf"}},
      {"e.dxf", {"--surface", "faces"}}, {"f.txt", {"--surface", "faces"}},
      {"g.stl", {"--format", "Stl"}},    {"h", {"--surface", "faces"}},
  };
  for (const Case& c : cases) {
    const std::string out = (dir.path() / c.output).string();
    const std::string reference = (dir.path() / "reference").string();
    const Outcome inferred = RunConvert({"-q", "--density", "1/4", "-o", out, kCoast});
    std::vector<std::string> named = c.same_as;
    named.insert(named.end(), {"-q", "--density", "1/4", "-o", reference, kCoast});
    const Outcome given = RunConvert(named);
    EXPECT_EQ(inferred.status, 0) << c.output << ": " << inferred.err;
    EXPECT_EQ(given.status, 0) << c.output << ": " << given.err;
    EXPECT_TRUE(ReadFileBytes(out) == ReadFileBytes(reference)) << c.output;
    EXPECT_GT(ReadFileBytes(out).size(), 1000u) << c.output;
  }
  // The true-scale options without --format need an extension that names a true-scale format.
  const Outcome unnamed =
      RunConvert({"--crs", "EPSG:30169", "-o", (dir.path() / "x.dat").string(), kCoast});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_NE(unnamed.err.find("--format dxf|stl|obj|glb|landxml|tif|png is needed"),
            std::string::npos)
      << unnamed.err;
  // An option the format does not take is refused by the format the extension names.
  const Outcome mesh =
      RunConvert({"--mesh", "polyface", "-o", (dir.path() / "x.obj").string(), kCoast});
  EXPECT_EQ(mesh.status, 2);
  EXPECT_NE(mesh.err.find("--mesh applies to --format dxf only"), std::string::npos) << mesh.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.obj"));
}

// After a written true-scale file, one line on standard error says what was written: the file,
// its size, its points and triangles, the CRS and the origin; -q leaves it out, and the dialog's
// DXF writes none.
TEST(MeshCommandTest, AWrittenFileIsSummedUpInOneLineUnlessQuiet) {
  TempDir dir;
  const std::string out = (dir.path() / "s.stl").string();
  const Outcome written = RunConvert(
      {"--format", "stl", "--density", "1/4", "--origin", "-12000.5,30000", "-o", out, kCoast});
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string size = std::to_string(std::filesystem::file_size(out));
  std::string grouped;
  for (std::size_t i = 0; i < size.size(); ++i) {
    if (i > 0 && (size.size() - i) % 3 == 0) grouped += ',';
    grouped += size[i];
  }
  // 50 x 50 points, 49 x 49 cells of two triangles.
  EXPECT_EQ(written.err, "tolven-convert: wrote " + out + ": " + grouped +
                             " bytes, 2,500 points, 4,802 triangles, EPSG:30164 (Tokyo / Japan "
                             "Plane Rectangular CS IV), origin -12000.5,30000\n");
  const Outcome holes = RunConvert({"--format", "obj", "--sea-as", "hole", "--density", "1/4", "-o",
                                    (dir.path() / "h.obj").string(), kCoast});
  ASSERT_EQ(holes.status, 0) << holes.err;
  EXPECT_NE(holes.err.find("at most 2,500 points, at most 4,802 triangles"), std::string::npos)
      << holes.err;
  const Outcome quiet =
      RunConvert({"-q", "--format", "stl", "--density", "1/4", "-o", out, kCoast});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  const Outcome dialog_dxf =
      RunConvert({"--density", "1/4", "-o", (dir.path() / "d.dxf").string(), kCoast});
  EXPECT_EQ(dialog_dxf.status, 0);
  EXPECT_EQ(dialog_dxf.err, "");
}

// --formats lists every format of the table: its --format names, extension and what it writes;
// with the true-scale options as without.
TEST(MeshCommandTest, FormatsListsTheTable) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--formats"},
        std::vector<std::string>{"--format", "stl", "--formats"}}) {
    const Outcome listed = RunConvert(arguments);
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char* row :
         {"(none)     .dxf       the dialog's DXF", "dxf        .dxf       DXF R12",
          "stl        .stl       binary STL", "obj        .obj       Wavefront OBJ",
          "glb, gltf  .glb       binary glTF 2.0"}) {
      EXPECT_NE(listed.out.find(std::string("\n") + row), std::string::npos) << row << "\n"
                                                                             << listed.out;
    }
  }
}

// File names with control characters (ESC sequences, BEL, a line break) reach standard output
// escaped, as they do standard error: a listing cannot retitle or clear the terminal.
TEST(MeshCommandTest, ListEscapesControlCharactersInFileNames) {
  TempDir dir;
  const std::string hostile =
      "a\x1b]0;title\x07"
      "b\nc";
  std::filesystem::create_directories(dir.path() / "dem");
  const std::string fgd = dir.Write("dem/" + hostile + ".xml", ReadFileBytes(kFgdXml));
  const std::string tile = dir.Write("533945.\x1b\x07\n", ReadFileBytes(kRidge + "533945.mem"));
  struct Case {
    std::vector<std::string> arguments;
    std::string shown;
  };
  const Case cases[] = {
      {{"--list", (dir.path() / "dem").string()}, "a\\x1b]0;title\\x07b\\x0ac.xml"},
      {{"--list", tile}, "533945.\\x1b\\x07\\x0a  "},
      {{"--list", "--fill-missing", tile}, "533945.\\x1b\\x07\\x0a  "},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunConvert(c.arguments);
    EXPECT_EQ(outcome.status, 0) << c.arguments[1] << ": " << outcome.err;
    EXPECT_NE(outcome.out.find(c.shown), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find_first_of("\x1b\x07"), std::string::npos) << outcome.out;
  }
}

}  // namespace
}  // namespace tolven::testing
