// tolven-convert --split as a user runs it: one file per mesh in a folder, equal to the export of
// that mesh alone, neighbours joined at identical points, resumed with --skip-existing, refused
// before anything is written, and a failing mesh named while the others complete.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSamples = std::string(TOLVEN_SOURCE_DIR) + "/samples";
const std::string kRidge = kSamples + "/ridge-2x2";
const std::vector<std::string> kRidgeCodes = {"533935", "533936", "533945", "533946"};

ProgramOutcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

std::vector<std::string> RidgeTiles() {
  std::vector<std::string> tiles;
  for (const std::string& code : kRidgeCodes) tiles.push_back(kRidge + "/" + code + ".mem");
  return tiles;
}

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The vertex lines of an OBJ file.
std::set<std::string> ObjVertices(const fs::path& path) {
  std::istringstream text(ReadFileBytes(path));
  std::set<std::string> vertices;
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("v ")) vertices.insert(line);
  }
  return vertices;
}

std::size_t SharedCount(const std::set<std::string>& a, const std::set<std::string>& b) {
  return static_cast<std::size_t>(std::count_if(
      a.begin(), a.end(), [&b](const std::string& vertex) { return b.count(vertex) != 0; }));
}

// The sample 5 m mesh's tuples under another tertiary mesh's code and envelope (corners "lat lon").
std::string MovedSampleMesh(const std::string& code, const std::string& lower,
                            const std::string& upper) {
  std::string xml = ReadFileBytes(kSamples + "/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml");
  for (std::size_t at; (at = xml.find("53394500")) != std::string::npos;) xml.replace(at, 8, code);
  xml.replace(xml.find("35.666666667 139.625"), 20, lower);
  xml.replace(xml.find("35.675 139.6375"), 15, upper);
  return xml;
}
// 5339-45-09 and 5339-46-00: neighbours on either side of a secondary mesh's eastern border.
std::string WriteWestOfSeam(const TempDir& dir) {
  return dir.Write("FG-GML-5339-45-09-DEM5A-20161001.xml",
                   MovedSampleMesh("53394509", "35.666666667 139.7375", "35.675 139.75"));
}
std::string WriteEastOfSeam(const TempDir& dir, bool broken = false) {
  std::string xml = MovedSampleMesh("53394600", "35.666666667 139.75", "35.675 139.7625");
  if (broken) xml.replace(xml.find("590.55"), 6, "59x.55");  // a tuple that is no number
  return dir.Write("FG-GML-5339-46-00-DEM5A-20161001.xml", xml);
}

// The batch's zone and origin given, so that an output and the export of its mesh alone are
// placed alike.
const std::vector<std::string> kPlaced = {"--crs", "EPSG:30169", "--origin", "-18850,-46179"};

// A file's bytes without the time it was written at (LandXML's date and time attributes).
std::string WithoutClock(std::string bytes) {
  const std::size_t date = bytes.find(" date=\"");
  const std::size_t end = bytes.find("\">", date);
  if (date != std::string::npos && end != std::string::npos) bytes.erase(date, end - date);
  return bytes;
}

struct FormatCase {
  const char* format;
  const char* extension;
  std::vector<std::string> options;
  const char* beside = nullptr;  // the world file's extension
};

const FormatCase kFormats[] = {
    {"dxf", "dxf", {}},
    {"stl", "stl", {}},
    {"obj", "obj", {}},
    {"glb", "glb", {}},
    {"landxml", "xml", {"--max-error", "1"}},
    {"tif", "tif", {}},
    {"png", "png", {}, "pgw"},
};

// Every format: one file per secondary mesh, named by its code; the south-eastern mesh, which has
// no neighbour to share edges with, is the export of its tile alone; a raster is that export for
// every mesh.
TEST(Split, EveryFormatWritesOneFilePerMeshEqualToItsOwnExport) {
  for (const FormatCase& format : kFormats) {
    SCOPED_TRACE(format.format);
    TempDir dir;
    const fs::path folder = dir.path() / "out";
    const bool raster = format.beside != nullptr || std::string(format.format) == "tif";
    std::vector<std::string> common = With({"--format", format.format}, format.options);
    if (!raster) common = With(common, kPlaced);
    const ProgramOutcome batch = RunConvert(
        With(With(common, {"--split", "secondary", "-o", folder.string()}), RidgeTiles()));
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(batch.err.ends_with("tolven-convert: split into " + folder.string() +
                                    ": 4 written, 0 skipped, 0 failed\n"))
        << batch.err;
    std::vector<std::string> expected;
    for (const std::string& code : kRidgeCodes) {
      expected.push_back(code + "." + format.extension);
      if (format.beside != nullptr) expected.push_back(code + "." + format.beside);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NamesIn(folder), expected);
    for (const std::string& code : kRidgeCodes) {
      if (!raster && code != "533936") continue;
      const std::string alone = (dir.path() / (code + "." + format.extension)).string();
      const ProgramOutcome single =
          RunConvert(With(common, {"-q", "-o", alone, kRidge + "/" + code + ".mem"}));
      ASSERT_EQ(single.status, 0) << single.err;
      EXPECT_TRUE(WithoutClock(ReadFileBytes(alone)) ==
                  WithoutClock(ReadFileBytes(folder / (code + "." + format.extension))))
          << code;
    }
  }
}

// A primary mesh holds its tiles: the 2 x 2 ridge is one file, the export of the four tiles.
TEST(Split, PrimaryMeshIsTheExportOfItsTiles) {
  TempDir dir;
  const fs::path folder = dir.path() / "out";
  const std::vector<std::string> common = With({"-q", "--format", "stl"}, kPlaced);
  ASSERT_EQ(
      RunConvert(With(With(common, {"--split", "primary", "-o", folder.string()}), RidgeTiles()))
          .status,
      0);
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"5339.stl"});
  const std::string alone = (dir.path() / "all.stl").string();
  ASSERT_EQ(RunConvert(With(With(common, {"-o", alone}), RidgeTiles())).status, 0);
  EXPECT_TRUE(ReadFileBytes(alone) == ReadFileBytes(folder / "5339.stl"));
}

// Neighbouring meshes' outputs share one row or column of identical points and no other: 50 m
// tiles (east-west and north-south) and two FGD DEM meshes on either side of a secondary mesh's
// border.
TEST(Split, NeighbouringMeshesShareTheirEdgePoints) {
  TempDir dir;
  const fs::path tiles = dir.path() / "tiles";
  ASSERT_EQ(RunConvert(With({"-q", "--format", "obj", "--split", "secondary", "-o", tiles.string()},
                            RidgeTiles()))
                .status,
            0);
  const auto north_west = ObjVertices(tiles / "533945.obj");
  EXPECT_EQ(SharedCount(north_west, ObjVertices(tiles / "533946.obj")), 201u);
  EXPECT_EQ(SharedCount(north_west, ObjVertices(tiles / "533935.obj")), 201u);
  EXPECT_EQ(SharedCount(north_west, ObjVertices(tiles / "533936.obj")), 1u);  // the corner

  const std::string west = WriteWestOfSeam(dir);
  const std::string east = WriteEastOfSeam(dir);
  const fs::path fgd = dir.path() / "fgd";
  const ProgramOutcome batch =
      RunConvert({"-q", "--format", "obj", "--split", "secondary", "-o", fgd.string(), west, east});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(NamesIn(fgd), (std::vector<std::string>{"533945.obj", "533946.obj"}));
  EXPECT_EQ(SharedCount(ObjVertices(fgd / "533945.obj"), ObjVertices(fgd / "533946.obj")), 150u);
}

// FGD DEM input: a raster of each secondary mesh equals the export of that mesh's documents.
TEST(Split, FgdMeshRasterEqualsItsOwnExport) {
  TempDir dir;
  const fs::path folder = dir.path() / "out";
  const std::string coast = kSamples + "/fgd/FG-GML-5033-66-00-DEM5A-20170202.xml";
  const std::string ridge = kSamples + "/fgd/FG-GML-533945-DEM5A-20161001.zip";
  const ProgramOutcome batch = RunConvert(
      {"-q", "--format", "tif", "--split", "secondary", "-o", folder.string(), coast, ridge});
  ASSERT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"503366.tif", "533945.tif"}));
  const std::string alone = (dir.path() / "alone.tif").string();
  ASSERT_EQ(RunConvert({"-q", "--format", "tif", "-o", alone, ridge}).status, 0);
  EXPECT_TRUE(ReadFileBytes(alone) == ReadFileBytes(folder / "533945.tif"));
}

// A stopped batch resumes: complete files are left as they are and counted as skipped, the
// missing ones written.
TEST(Split, SkipExistingLeavesCompleteFilesAndWritesTheRest) {
  TempDir dir;
  const fs::path folder = dir.path() / "out";
  const std::vector<std::string> arguments =
      With({"--format", "tif", "--split", "secondary", "-o", folder.string()}, RidgeTiles());
  ASSERT_EQ(RunConvert(arguments).status, 0);
  const std::string kept = dir.Write("out/533945.tif", "left as it was");
  fs::remove(folder / "533936.tif");
  const ProgramOutcome resumed = RunConvert(With({"--skip-existing"}, arguments));
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.err,
            "tolven-convert: split into " + folder.string() + ": 1 written, 3 skipped, 0 failed\n");
  EXPECT_EQ(ReadFileBytes(kept), "left as it was");
  EXPECT_TRUE(fs::exists(folder / "533936.tif"));
  // Without it every file is written again.
  ASSERT_EQ(RunConvert(arguments).status, 0);
  EXPECT_NE(ReadFileBytes(kept), "left as it was");
}

// What is refused (status 2) before anything is written, with its message's start.
TEST(Split, BadBatchesAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string file = dir.Write("file.txt", "a file");
  const fs::path inputs = dir.path() / "tiles";
  fs::create_directory(inputs);
  for (const std::string& code : kRidgeCodes)
    fs::copy_file(kRidge + "/" + code + ".mem", inputs / (code + ".mem"));
  const std::string missing_parent = (dir.path() / "no" / "out").string();
  const std::string fresh = (dir.path() / "fresh").string();
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> kCases = {
      {"a regular file",
       {"--format", "tif", "--split", "secondary", "-o", file, inputs.string()},
       "tolven-convert: --split: -o " + file + " is not a folder"},
      {"an input folder",
       {"--format", "tif", "--split", "secondary", "-o", inputs.string(), inputs.string()},
       "tolven-convert: --split: -o " + inputs.string() + " is one of the inputs"},
      {"standard output",
       {"--format", "tif", "--split", "secondary", "-o", "-", inputs.string()},
       "tolven-convert: --split writes one file per mesh into the folder -o names"},
      {"a missing parent",
       {"--format", "tif", "--split", "secondary", "-o", missing_parent, inputs.string()},
       "tolven-convert: --split: the folder " + missing_parent + " is missing"},
      {"no format",
       {"--split", "secondary", "-o", fresh, inputs.string()},
       "tolven-convert: --split needs --format "},
      {"no level",
       {"--format", "tif", "--split", "tertiary", "-o", fresh, inputs.string()},
       "tolven-convert: --split must be primary (80 km meshes) or secondary"},
      {"skip without split",
       {"--format", "tif", "--skip-existing", "-o", fresh + ".tif", inputs.string()},
       "tolven-convert: --skip-existing applies with --split"},
      {"an option the format refuses",
       {"--format", "tif", "--crs", "EPSG:6677", "--split", "secondary", "-o", fresh,
        inputs.string()},
       "tolven-convert: --crs does not apply to --format tif"},
      {"a tile not named by its mesh",
       {"--format", "tif", "--split", "secondary", "-o", fresh, file},
       "tolven-convert: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const ProgramOutcome outcome = RunConvert(c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err;
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(missing_parent));
    EXPECT_EQ(ReadFileBytes(file), "a file");
  }
  EXPECT_EQ(NamesIn(inputs).size(), 4u);
}

// A missing folder is made (one level) and filled.
TEST(Split, MissingFolderIsCreated) {
  TempDir dir;
  const fs::path folder = dir.path() / "new";
  const ProgramOutcome outcome = RunConvert(
      With({"-q", "--format", "png", "--split", "primary", "-o", folder.string()}, RidgeTiles()));
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"5339.pgw", "5339.png"}));
}

// A mesh that fails is named with why; the others are written; the status is 1 with the count.
TEST(Split, FailingMeshIsNamedAndTheOthersComplete) {
  TempDir dir;
  const std::string west = WriteWestOfSeam(dir);
  const std::string east = WriteEastOfSeam(dir, true);
  const fs::path folder = dir.path() / "out";
  const ProgramOutcome outcome =
      RunConvert({"--format", "tif", "--split", "secondary", "-o", folder.string(), west, east});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("tolven-convert: 533946: "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("tolven-convert: 1 of 2 outputs failed\n"), std::string::npos)
      << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with(": 1 written, 0 skipped, 1 failed\n")) << outcome.err;
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"533945.tif"});
}

// Ctrl-C stops the batch: only complete files are left under their names, no staged file, and
// --skip-existing then writes the rest into the same folder a run without a stop writes.
TEST(Split, InterruptedBatchLeavesCompleteFilesAndResumes) {
  TempDir tiles;
  std::vector<std::string> inputs;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      const std::string code = "5339" + std::to_string(row) + std::to_string(column);
      inputs.push_back(tiles.Write(code + ".mem", TileFileBytes(code, "M", [](int line, int k) {
                                     return ElevationField((line * 7 + k) % 300);
                                   })));
    }
  }
  TempDir run_dir;
  const fs::path folder = run_dir.path() / "out";
  const std::vector<std::string> arguments =
      With({"--format", "obj", "--split", "secondary", "-o", folder.string()}, inputs);
  // On one processor the outputs are written one at a time: the stop comes after the first.
  const pid_t pid =
      StartProgram(run_dir, "/usr/bin/taskset", With({"-c", "0", TOLVEN_CONVERT_PATH}, arguments));
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto written = [&folder] {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() == ".obj") ++count;
    }
    return count;
  };
  while (std::chrono::steady_clock::now() < deadline && written() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGINT);
  const ProgramOutcome stopped = WaitForProgram(run_dir, pid);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("tolven-convert: interrupted: "), std::string::npos) << stopped.err;
  const std::vector<std::string> left = NamesIn(folder);
  ASSERT_FALSE(left.empty());
  ASSERT_LT(left.size(), 64u);
  for (const std::string& name : left) EXPECT_TRUE(name.ends_with(".obj")) << name;

  const ProgramOutcome resumed = RunConvert(With({"--skip-existing"}, arguments));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_TRUE(resumed.err.ends_with(": " + std::to_string(64 - left.size()) + " written, " +
                                    std::to_string(left.size()) + " skipped, 0 failed\n"))
      << resumed.err;
  const fs::path whole = run_dir.path() / "whole";
  ASSERT_EQ(RunConvert(With({"-q", "--format", "obj", "--split", "secondary", "-o", whole.string()},
                            inputs))
                .status,
            0);
  ASSERT_EQ(NamesIn(folder), NamesIn(whole));
  for (const std::string& name : NamesIn(whole))
    EXPECT_TRUE(ReadFileBytes(folder / name) == ReadFileBytes(whole / name)) << name;
}

}  // namespace
}  // namespace tolven::testing
