// tolven-convert --format tif|png as a user runs it: the options that do not apply refused, the
// world file and the summary line, and nothing left under the output's name when a run fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::testing {
namespace {

// The sample paths start from TOLVEN_SOURCE_DIR, which must be defined as a string when this test
// is compiled. It is wrapped in std::string so that + joins text. kRidge keeps its closing slash
// because the test appends bare file names to it.
const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";
const std::string kCoast = std::string(TOLVEN_SOURCE_DIR) + "/samples/coast-1x1/503366.mem";
const std::string kFgdXml =
    std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml";
const std::string kFgdZip =
    std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd/FG-GML-533945-DEM5A-20161001.zip";

ProgramOutcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

// The order of a directory_iterator is unspecified, so the names are sorted before callers compare
// them with a whole list. Comparing the whole list makes a stray file fail a test just as a
// missing one does.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RasterCommandTest, OptionsThatDoNotApplyAreRefusedAndTheOlderFileKept) {
  TempDir dir;
  const std::string out = dir.Write("old.tif", "older file");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // "100,5" and "5" end in the same message: a range whose ends are reversed is refused like one
  // with an end absent.
  const Case cases[] = {
      {{"--format", "tif", "--crs", "EPSG:6677"}, "reproject it with gdalwarp"},
      {{"--format", "png", "--crs", "EPSG:6677"}, "--crs does not apply to --format png"},
      {{"--format", "tif", "--origin", "0,0"}, "--origin does not apply to --format tif"},
      {{"--format", "tif", "--height-range", "0,100"}, "--height-range applies to --format png"},
      {{"--format", "png", "--height-range", "100,5"}, "--height-range must be LOW,HIGH"},
      {{"--format", "png", "--height-range", "5"}, "--height-range must be LOW,HIGH"},
      {{"--format", "png", "--compress", "zstd"}, "--compress applies to --format tif only"},
      {{"--format", "stl", "--tile-size", "256"}, "--tile-size applies to --format tif only"},
      {{"--format", "tif", "--tile-size", "300"}, "--tile-size must be 256 or 512"},
      {{"--format", "tif", "--compress", "lzw"}, "--compress must be deflate or zstd"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // A usable input and output are added to each case, which leaves the options as the reason for
    // the refusal.
    arguments.insert(arguments.end(), {"-o", out, kCoast});
    const ProgramOutcome outcome = RunConvert(arguments);
    EXPECT_EQ(outcome.status, 2) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // The older file is written once, before the loop, so a run that replaced it would fail this
    // check for the cases after it too.
    EXPECT_EQ(ReadFileBytes(out), "older file") << c.message;
  }
}

TEST(RasterCommandTest, APngHasItsWorldFileBesideItAndItsRangeOnTheSummaryLine) {
  TempDir dir;
  const std::string out = (dir.path() / "ridge.png").string();
  const ProgramOutcome outcome =
      RunConvert({"--format", "png", "-o", out, kRidge + "533935.mem", kRidge + "533936.mem",
                  kRidge + "533945.mem", kRidge + "533946.mem"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The step is the span over the 65535 steps of a 16-bit pixel: (1071 - 242) / 65535 = 0.0126497
  // m.
  EXPECT_NE(outcome.err.find("heights 242 m (0) to 1071 m (65535), 0.0126497 m a step"),
            std::string::npos)
      << outcome.err;
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"ridge.pgw", "ridge.png"}));
  // The centre of the north-western 1.5" x 2.25" cell of mesh 533945 on the Tokyo datum.
  EXPECT_EQ(ReadFileBytes(dir.path() / "ridge.pgw"),
            "0.00062500000000000001\n0\n0\n-0.00041666666666666669\n139.62531250000001\n"
            "35.749791666666667\n");
  EXPECT_EQ(ReadFileBytes(out).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

TEST(RasterCommandTest, ATifOfFgdInputIsACompleteGeoTiff) {
  TempDir dir;
  const std::string out = (dir.path() / "dem.tif").string();
  // Both runs write to the same path, so the zstd run also shows that an existing output is
  // replaced.
  for (const char* compression : {"deflate", "zstd"}) {
    const ProgramOutcome outcome =
        RunConvert({"-q", "--format", "tif", "--compress", compression, "-o", out, kFgdZip});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // With -q a successful run must leave the error stream empty, the summary line included.
    EXPECT_EQ(outcome.err, "");
    const ProgramOutcome info = RunProgram("/usr/bin/gdalinfo", {out});
    EXPECT_NE(info.out.find("ID[\"EPSG\",6668]"), std::string::npos) << info.out;
    // One side of the comparison is made a std::string because == on two char pointers would
    // compare addresses, not text.
    EXPECT_NE(info.out.find(std::string("COMPRESSION=") +
                            (compression == std::string("zstd") ? "ZSTD" : "DEFLATE")),
              std::string::npos)
        << info.out;
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"dem.tif"});
  }
}

TEST(RasterCommandTest, AFailedRunLeavesNothingUnderTheOutputsName) {
  TempDir dir;
  // An FGD DEM document cut off in its tuples: read up to there, then refused.
  const std::string whole = ReadFileBytes(kFgdXml);
  // The cut input sits in the folder the output is meant for, so the listing below must hold its
  // name and nothing else. A leftover from the tif run would fail the png run's check as well.
  const std::string input =
      dir.Write("FG-GML-5339-45-00-DEM5A-20161001.xml", whole.substr(0, whole.size() * 3 / 4));
  for (const char* format : {"tif", "png"}) {
    const std::string out = (dir.path() / (std::string("out.") + format)).string();
    const ProgramOutcome outcome = RunConvert({"-q", "--format", format, "-o", out, input});
    EXPECT_NE(outcome.status, 0) << format;
    // -q silences the summary but not the reason for a failure.
    EXPECT_NE(outcome.err, "") << format;
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"FG-GML-5339-45-00-DEM5A-20161001.xml"})
        << format;
  }
}

}  // namespace
}  // namespace tolven::testing
