// tolven-convert on FGD DEM input as a user runs it: every sample into every mesh format, the
// options that shape the grid, --list, and refusals that leave no file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fgd_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace tolven::fgd {
namespace {

using ::testing::HasSubstr;
using testing::SampleBytes;
using testing::SamplePath;
using tolven::testing::ReadFileBytes;
using tolven::testing::TempDir;

using Outcome = tolven::testing::ProgramOutcome;
using tolven::testing::RunProgram;

Outcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

// The prefix is compared only at line starts, so "v " counts OBJ vertices but not "vn" lines or a
// "v " later in a line. A last line without a newline still counts, and an empty text gives 0.
long CountLines(const std::string& text, std::string_view start) {
  long count = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, start.size(), start) == 0) ++count;
    const std::size_t newline = text.find('\n', at);
    if (newline == std::string::npos) break;
    at = newline + 1;
  }
  return count;
}

// The tuple holds a sample's file name and a format; the format serves both as the --format value
// and as the extension of the output file.
class EverySample : public ::testing::TestWithParam<std::tuple<std::string_view, std::string>> {};

TEST_P(EverySample, ConvertsToEveryFormat) {
  const auto& [sample, format] = GetParam();
  TempDir dir;
  const std::string out = (dir.path() / ("out." + format)).string();
  const Outcome outcome = RunConvert({"--format", format, "-q", "-o", out, SamplePath(sample)});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string bytes = ReadFileBytes(out);
  // This must stop the test on a short file: the STL check below copies four bytes from offset 80
  // without a bounds check of its own. For DXF and GLB, the exit status and this size are the
  // whole check.
  ASSERT_GT(bytes.size(), 1000u);
  if (format == "stl") {
    // Binary STL: 80-byte header, the triangle count, 50 bytes a triangle.
    std::uint32_t triangles = 0;
    // The count is copied out because its bytes need not be aligned for a 32-bit read. The 84
    // below is the 80-byte header plus these four bytes, so a count that disagrees with the
    // triangles written shows up as a wrong file size.
    std::memcpy(&triangles, bytes.data() + 80, 4);
    EXPECT_GT(triangles, 10000u);
    EXPECT_EQ(bytes.size(), 84 + 50ull * triangles);
  }
  if (format == "obj") {
    // Metres on the JGD2011 plane zone of the data (IX for 5339, IV for 5033).
    EXPECT_THAT(bytes, HasSubstr(sample == testing::kSampleCoast ? "EPSG:6672" : "EPSG:6677"));
    // The header says the DEM's own precision, not that of the 50 m tiles' fields.
    EXPECT_THAT(bytes, HasSubstr("; heights in metres to 0.01 m, as the DEM gives them;"));
  }
}

// Eight samples by four formats make 32 runs of the program, each a test of its own.
INSTANTIATE_TEST_SUITE_P(
    Samples, EverySample,
    ::testing::Combine(::testing::Values(testing::kSample00, testing::kSample01, testing::kSample10,
                                         testing::kSample11, testing::kSampleCoast,
                                         testing::kSample10B, testing::kSample5AZip,
                                         testing::kSamplePack),
                       ::testing::Values("dxf", "stl", "obj", "glb")),
    [](const auto& info) {
      // Twelve characters from offset 7 skip the common start of the FGD names. PackDLMap.zip
      // leaves just "ap.zip", which with its format becomes "ap_zip_stl". A file name shorter than
      // seven characters would make substr throw.
      std::string name =
          std::string(std::get<0>(info.param)).substr(7, 12) + "_" + std::get<1>(info.param);
      // gtest takes only letters, digits and underscores in test names. The cast keeps isalnum
      // defined for bytes above 0x7F where char is signed.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The vertex count stands for the shape of the grid: each axis keeps its points divided by the
// stride, rounded up. For 225 x 150 points at 5 m, --step 10 gives 22.5, so 23 columns, and 15
// rows.
TEST(FgdConvert, StepBoxAndResolutionShapeTheGrid) {
  TempDir dir;
  const std::string out = (dir.path() / "out.obj").string();
  struct Case {
    std::vector<std::string> options;
    std::string input;
    long vertices;
  };
  // In the density case --step 5 leaves 225 x 150 of the 1125 x 750 points, and a quarter of each
  // axis is 56.25 and 37.5, so 57 x 38. In the box case 0.005 degrees is 18 arc seconds, and 18 /
  // 0.4 gives 45 points a side.
  const Case cases[] = {
      // 23 x 15 points of the 5 m grid, less the five in the pond (no data) or left without a face.
      {{"--step", "10"}, SamplePath(testing::kSample00), 23 * 15 - 5},
      // The 10 m mesh alone is 1125 x 750 points; at --resolution 5 each counts four times.
      {{"--step", "25"}, SamplePath(testing::kSample10B), 45 * 30},
      {{"--step", "50", "--resolution", "5"}, SamplePath(testing::kSample10B), 45 * 30},
      // --density thins FGD data as it thins tiles, on top of --step.
      {{"--step", "5", "--density", "1/4"}, SamplePath(testing::kSample10B), 57 * 38},
      // A box of 0.005 x 0.005 degrees at 10 m (0.4"): 45 x 45 points.
      {{"--bbox", "35.700,139.700,35.705,139.705"}, SamplePath(testing::kSample10B), 45 * 45},
  };
  // All the cases write the same path, so a later run has to replace the file of the earlier one.
  // The failure message prints the first option, so no case may leave its options empty.
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--format", "obj", "-q", "-o", out};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(c.input);
    const Outcome outcome = RunConvert(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(CountLines(ReadFileBytes(out), "v "), c.vertices) << c.options.front();
  }
}

// The first vertex of the OBJ (the north-western point, half a point inside the mesh's corner)
// against PROJ's own cs2cs, from the files' JGD2011 latitude and longitude to plane zone IX.
TEST(FgdConvert, PositionsAgreeWithCs2cs) {
  // Without the reference program there is nothing to compare with, so the test counts as skipped
  // and not as failed.
  if (!std::filesystem::exists("/usr/bin/cs2cs")) GTEST_SKIP() << "cs2cs (proj-bin) missing";
  struct Case {
    std::string_view sample;
    double lat, lon;  // the first point's centre
  };
  // The corner of mesh 53394500 is 35.675 N, 139.625 E. Its 225 columns span 45 arc seconds, 0.2
  // each, so the first centre lies 0.1 south and 0.1 east of the corner. The 10 m mesh has points
  // twice as wide, hence 0.2.
  const Case cases[] = {
      {testing::kSample00, 35.675 - 0.1 / 3600, 139.625 + 0.1 / 3600},
      {testing::kSample10B, 35.75 - 0.2 / 3600, 139.625 + 0.2 / 3600},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string out = (dir.path() / "out.obj").string();
    ASSERT_EQ(RunConvert({"--format", "obj", "-q", "-o", out, SamplePath(c.sample)}).status, 0);
    const std::string obj = ReadFileBytes(out);
    // The OBJ keeps its vertices relative to an origin given in a comment line, easting first.
    // Both must be read, since only their sum is a position on the plane zone.
    double origin_e = 0, origin_n = 0, x = 0, y = 0;
    ASSERT_EQ(
        std::sscanf(obj.c_str() + obj.find("# origin "), "# origin %lf %lf", &origin_e, &origin_n),
        2);
    // Searching for the newline as well finds a vertex at the start of a line; the + 1 then steps
    // over that newline to the "v".
    ASSERT_EQ(std::sscanf(obj.c_str() + obj.find("\nv ") + 1, "v %lf %lf", &x, &y), 2);
    // The lambda builds the one input line for cs2cs, latitude before longitude, which is the axis
    // order of EPSG:6668. Twelve decimals of a degree are far finer than the millimetre compared
    // below.
    const std::string points = dir.Write("points.txt", [&] {
      char line[64];
      std::snprintf(line, sizeof line, "%.12f %.12f\n", c.lat, c.lon);
      return std::string(line);
    }());
    const Outcome proj =
        RunProgram("/usr/bin/cs2cs", {"-f", "%.4f", "EPSG:6668", "EPSG:6677", points});
    // EPSG:6677 has northing as its first axis, so cs2cs prints north and then east, while the OBJ
    // has east in x and north in y. Swapping the two here would compare the wrong axes.
    double north = 0, east = 0;
    ASSERT_EQ(std::sscanf(proj.out.c_str(), "%lf %lf", &north, &east), 2) << proj.err;
    EXPECT_NEAR(x + origin_e, east, 0.001) << c.sample;
    EXPECT_NEAR(y + origin_n, north, 0.001) << c.sample;
  }
}

// Expects the listing on standard output and an exit status of 0, from a ZIP whose meshes lie in
// further ZIPs inside it.
TEST(FgdConvert, ListDescribesAndWritesNothing) {
  const Outcome outcome = RunConvert({"--list", SamplePath(testing::kSamplePack)});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("2 meshes, datum JGD2011\n"));
  EXPECT_THAT(outcome.out,
              HasSubstr("53394501  DEM5A  2016-10-01  JGD2011  225 x 150  start 37 12"));
  // The counts by type add up to the tuples the list really holds: 25545 + 1344 = 26889. Points
  // left out before the start point or after the last tuple are not among them.
  EXPECT_THAT(outcome.out, HasSubstr("地表面 25545 データなし 1344"));
  // Two meshes of 225 columns side by side make 450; the rows stay at 150.
  EXPECT_THAT(outcome.out, HasSubstr("grid: 150 rows x 450 columns at 5 m"));
}

// Paths are printed as the file system gives them (UTF-8 here), in the listing and in messages
// that name files inside their text: a Japanese folder reads as written, never decoded as cp932.
struct JapaneseFolderCase {
  std::string name;
  std::vector<std::string> options;
  // Samples copied into the folder and named (".": the folder itself); a .txt file is written
  // there but not named.
  std::vector<std::string> inputs;
  // The expected exit status: 0 for a listing that succeeds, 2 for refused input, also when the
  // refusal comes from --list.
  int status;
  std::vector<std::string> printed;  // on standard output and error, FOLDER standing for it
};

// FOLDER is a placeholder because the temporary folder is known only when the test runs. It may
// stand in options too, as in the -o of the last case.
const JapaneseFolderCase kJapaneseFolder[] = {
    {"ListedMeshesAndDuplicates",
     {"--list"},
     {std::string(testing::kSample00), std::string(testing::kSamplePack)},
     0,
     {"no data 1.3%  FOLDER/" + std::string(testing::kSample00) + "\n",
      "  FOLDER/PackDLMap.zip!FG-GML-533945-DEM5A-20161001.zip!" + std::string(testing::kSample01),
      "left out: FOLDER/PackDLMap.zip!FG-GML-533945-DEM5A-20161001.zip!" +
          std::string(testing::kSample00) + ": same mesh, type and date as FOLDER/" +
          std::string(testing::kSample00) + "\n"}},
    {"SkippedFileOfAFolder",
     {"--list"},
     {std::string(testing::kSample00), "メモ.txt", "."},
     0,
     {"skipped: FOLDER/メモ.txt: "}},
    {"MixedDatumsListed",
     {"--list"},
     {std::string(testing::kSample00), std::string(testing::kSample10)},
     2,
     {"refused: mixed datums in one mosaic: FOLDER/" + std::string(testing::kSample00) +
      " is on JGD2011, FOLDER/" + std::string(testing::kSample10) + " on "}},
    {"MixedDatumsRefused",
     {"--format", "stl", "-q", "-o", "FOLDER/出力.stl"},
     {std::string(testing::kSample00), std::string(testing::kSample10)},
     2,
     {"tolven-convert: mixed datums in one mosaic: FOLDER/" + std::string(testing::kSample00) +
      " is on JGD2011, FOLDER/" + std::string(testing::kSample10) + " on "}},
};

void PrintTo(const JapaneseFolderCase& c, std::ostream* os) { *os << c.name; }

class JapaneseFolder : public ::testing::TestWithParam<JapaneseFolderCase> {};

TEST_P(JapaneseFolder, PathsPrintedAsGiven) {
  const JapaneseFolderCase& c = GetParam();
  TempDir dir;
  const std::string folder = (dir.path() / "日本の地図").string();
  std::filesystem::create_directory(folder);
  // Puts the real folder in place of each FOLDER. The search goes on behind the inserted path, so
  // a path that itself contained the word would not be replaced again without end.
  auto in_folder = [&folder](std::string text) {
    for (std::size_t at = text.find("FOLDER"); at != std::string::npos;
         at = text.find("FOLDER", at + folder.size()))
      text.replace(at, 6, folder);
    return text;
  };
  std::vector<std::string> arguments;
  for (const std::string& option : c.options) arguments.push_back(in_folder(option));
  // Files are written in the order of the inputs, but the program starts only after the loop, so
  // "." covers every file written, the unnamed note included.
  for (const std::string& input : c.inputs) {
    if (input == ".") {
      arguments.push_back(folder);
      continue;
    }
    const std::string path = folder + "/" + input;
    const bool note = input.ends_with(".txt");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the program opens it. SampleBytes is called only for real samples, as a note has no
    // sample to read.
    std::ofstream(path, std::ios::binary) << (note ? std::string("notes") : SampleBytes(input));
    if (!note) arguments.push_back(path);
  }
  // The listing and the messages may go to different streams, so the expected texts are looked for
  // in both, joined together.
  const Outcome outcome = RunConvert(arguments);
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  for (const std::string& line : c.printed)
    EXPECT_THAT(outcome.out + outcome.err, HasSubstr(in_folder(line)));
}

INSTANTIATE_TEST_SUITE_P(FgdConvert, JapaneseFolder, ::testing::ValuesIn(kJapaneseFolder),
                         [](const auto& info) { return info.param.name; });

// A document in UTF-16 is FGD input (not taken for a tile) and gives the file of its UTF-8
// original.
TEST(FgdConvert, Utf16DocumentConvertsAsItsUtf8Original) {
  TempDir dir;
  // The declaration is changed while the text is still UTF-8, so that it names the encoding the
  // bytes will have.
  const std::string utf8 = testing::ReplaceOnce(SampleBytes(testing::kSample00),
                                                "encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
  // UTF-8 to UTF-16LE (the sample has characters of up to 3 bytes).
  std::string utf16 = "\xFF\xFE";
  // Turns each character into one 16-bit unit, low byte first as the mark FF FE announces. For
  // example E5 9C B0 gives 0x5000 | 0x0700 | 0x30 = 0x5730, written as 30 57. A 4-byte character
  // would need a surrogate pair, which this loop does not make.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    // The longest form is tested first, since a lead byte of E0 or more would also pass the test
    // for C0.
    if (b >= 0xE0) {
      c = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
      i += 3;
    } else if (b >= 0xC0) {
      c = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
      i += 2;
    } else {
      i += 1;
    }
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const std::string wide = dir.Write("wide.xml", utf16);
  const std::string out16 = (dir.path() / "wide.obj").string();
  const std::string out8 = (dir.path() / "narrow.obj").string();
  ASSERT_EQ(RunConvert({"--format", "obj", "-q", "-o", out16, wide}).status, 0);
  ASSERT_EQ(
      RunConvert({"--format", "obj", "-q", "-o", out8, SamplePath(testing::kSample00)}).status, 0);
  // The files must match byte for byte, so nothing in the OBJ may depend on the input's name or
  // encoding. Comparing inside EXPECT_TRUE keeps a failure from printing two whole files.
  EXPECT_TRUE(ReadFileBytes(out16) == ReadFileBytes(out8));
}

// The arguments come from a function because many cases first write an input file. They write it
// into the test's own TempDir, which lives until the program has ended.
struct RefusedCase {
  std::string name;
  std::function<std::vector<std::string>(const TempDir&)> arguments;
  int status;
  std::string message;
};

const RefusedCase kRefused[] = {
    {"MixedDatums",
     [](const TempDir&) {
       return std::vector<std::string>{SamplePath(testing::kSample00),
                                       SamplePath(testing::kSample10)};
     },
     2, "mixed datums in one mosaic: " + SamplePath(testing::kSample00) + " is on JGD2011, "},
    {"BrokenZip",
     [](const TempDir& d) {
       // A ZIP keeps its directory at the end, so the first 5000 bytes alone have lost it.
       return std::vector<std::string>{
           d.Write("cut.zip", SampleBytes(testing::kSample5AZip).substr(0, 5000))};
     },
     2, "broken ZIP file"},
    {"TilesWithFgd",
     [](const TempDir&) {
       return std::vector<std::string>{
           SamplePath(testing::kSample00),
           std::string(TOLVEN_SOURCE_DIR) + "/samples/coast-1x1/503366.mem"};
     },
     2, "503366.mem' is no FGD DEM input"},
    {"FgdOptionWithTiles",
     [](const TempDir&) {
       return std::vector<std::string>{
           "--step", "2", std::string(TOLVEN_SOURCE_DIR) + "/samples/coast-1x1/503366.mem"};
     },
     2, "--step applies to FGD DEM input"},
    {"ElevationWithFgd",
     [](const TempDir&) {
       return std::vector<std::string>{"--elevation", "whole", SamplePath(testing::kSample00)};
     },
     2, "--elevation applies to 50 m tiles; FGD DEM heights are read to 0.01 m"},
    {"StrictWithFgd",
     [](const TempDir&) {
       return std::vector<std::string>{"--strict", SamplePath(testing::kSample00)};
     },
     2, "--strict applies to 50 m tiles"},
    {"BadBox",
     [](const TempDir&) {
       return std::vector<std::string>{"--bbox", "35,139", SamplePath(testing::kSample00)};
     },
     2, "--bbox must be LAT1,LON1,LAT2,LON2"},
    // Found only when the second mesh's tuples are read, with output already under way: refused
    // input all the same.
    {"TupleListLongerThanGrid",
     [](const TempDir& d) {
       // The sample's list fills all 33,750 cells from 0 0. Starting one row lower leaves room for
       // 33,525 tuples, so the last 225 have no cell.
       const std::string moved = testing::ReplaceOnce(
           testing::MovedSample00("53394501"), "<gml:startPoint>0 0<", "<gml:startPoint>0 1<");
       return std::vector<std::string>{SamplePath(testing::kSample00), d.Write("long.xml", moved)};
     },
     2, "the tuple list is longer than its grid"},
    {"UnknownPointTypeInTheSecondMesh",
     [](const TempDir& d) {
       // The message counts lines from the start of the tuple list and not from the start of the
       // document.
       const std::string moved = testing::ReplaceOnce(testing::MovedSample00("53394501"),
                                                      "\n地表面,591.21", "\n山頂,591.21");
       return std::vector<std::string>{SamplePath(testing::kSample00), d.Write("p.xml", moved)};
     },
     2, "tuple list line 2: unknown point type"},
    {"StartPointOutside",
     [](const TempDir& d) {
       // The grid has 150 rows, numbered 0 to 149, so 150 is the first value outside it.
       return std::vector<std::string>{d.Write(
           "s.xml", testing::ReplaceOnce(SampleBytes(testing::kSample00), "<gml:startPoint>0 0<",
                                         "<gml:startPoint>0 150<"))};
     },
     2, "startPoint 0 150 lies outside the grid"},
    {"SequenceRule",
     [](const TempDir& d) {
       return std::vector<std::string>{
           d.Write("r.xml", testing::ReplaceOnce(SampleBytes(testing::kSample00), "+x-y", "-x+y"))};
     },
     2, "sequence rule '-x+y' is not supported"},
    {"MeshesFarApart",
     [](const TempDir&) {
       // By their mesh codes the two samples lie nearly six degrees of longitude apart, and one
       // grid would have to span the gap.
       return std::vector<std::string>{SamplePath(testing::kSample00),
                                       SamplePath(testing::kSampleCoast)};
     },
     2, "the meshes lie far apart"},
    // Not taken for 50 m tiles (whose names these are not): named for what they are.
    {"EmptyXml", [](const TempDir& d) { return std::vector<std::string>{d.Write("e.xml", "")}; }, 2,
     "not an FGD DEM file (an empty file): "},
    {"DoubledByteOrderMark",
     [](const TempDir& d) {
       // One mark is accepted, as the coast sample shows; only the second makes the document
       // refused.
       return std::vector<std::string>{
           d.Write("b.xml", "\xEF\xBB\xBF\xEF\xBB\xBF" + SampleBytes(testing::kSample00))};
     },
     2, "two byte order marks at its start"},
    {"SelfExtractingDownload",
     [](const TempDir& d) {
       // MZ is the signature of a Windows program. A whole ZIP follows the padding, so the file
       // has to be judged by its first bytes and not by the ZIP directory at its end.
       return std::vector<std::string>{d.Write(
           "dl.exe", "MZ\x90" + std::string(500, '\0') + SampleBytes(testing::kSample5AZip))};
     },
     2, "a Windows program, not a ZIP; a self-extracting download is unpacked first"},
    {"Utf16OtherXml",
     [](const TempDir& d) {
       std::string bytes = "\xFF\xFE";
       // Each character is ASCII, so a zero byte after it makes little-endian UTF-16. The document
       // is well formed, and the refusal rests on its root element alone.
       for (char c : std::string_view("<?xml version=\"1.0\" encoding=\"UTF-16\"?><html/>")) {
         bytes += c;
         bytes += '\0';
       }
       return std::vector<std::string>{d.Write("u.xml", bytes)};
     },
     2, "its root element is 'html'"},
    {"NestedDeep",
     [](const TempDir& d) {
       // The 100,000 elements are never closed. The expected message is about depth, so the reader
       // has to stop at the limit and not go on to the missing end tags.
       std::string deep;
       for (int i = 0; i < 100000; ++i) deep += "<a>";
       return std::vector<std::string>{
           d.Write("d.xml", testing::ReplaceOnce(SampleBytes(testing::kSample00), "<gml:tupleList>",
                                                 deep + "<gml:tupleList>"))};
     },
     2, "XML elements nested more than 32 deep"},
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithAMessageAndNoFile) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string out = (dir.path() / "out.stl").string();
  std::vector<std::string> arguments = {"--format", "stl", "-q", "-o", out};
  // The case's own arguments follow the common ones, so they may hold further options as well as
  // inputs.
  const std::vector<std::string> rest = c.arguments(dir);
  arguments.insert(arguments.end(), rest.begin(), rest.end());
  const Outcome outcome = RunConvert(arguments);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_THAT(outcome.err, HasSubstr(c.message));
  // This holds also for the cases refused at their second mesh, when output has already begun:
  // what was written must be gone.
  EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(FgdConvert, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return info.param.name; });

// A document whose bytes are made as libzip reads them: sample 00 with blank lines after the
// start of its tuple list, so many that reading them takes seconds, in a ZIP of a few MB.
class BlankLinesDocument {
 public:
  // Cuts the sample right behind the opening tag of its tuple list. The blank lines are only
  // counted, never stored, so half a gigabyte of them costs no memory.
  explicit BlankLinesDocument(std::uint64_t blank_lines) : blanks_(blank_lines) {
    const std::string xml = SampleBytes(testing::kSample00);
    const std::size_t cut = xml.find("<gml:tupleList>") + std::strlen("<gml:tupleList>");
    head_ = xml.substr(0, cut);
    tail_ = xml.substr(cut);
  }
  std::uint64_t size() const { return head_.size() + blanks_ + tail_.size(); }

  // libzip calls this with one command at a time and passes the document back as self. The
  // document stays with the caller and has to outlive zip_close, which is when libzip reads it.
  static zip_int64_t Callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto& doc = *static_cast<BlankLinesDocument*>(self);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // Every opening starts again at the first byte, so the document can be read more than
        // once.
        doc.at_ = 0;
        return 0;
      case ZIP_SOURCE_READ: {
        auto* out = static_cast<char*>(data);
        zip_uint64_t n = 0;
        const std::uint64_t blanks_end = doc.head_.size() + doc.blanks_;
        // Fills the buffer as far as it can from head, blank lines and tail in turn. Each piece
        // stops at the end of its part, and the next round goes on in the following one. At the
        // end of the document n stays 0, which libzip takes as the end of the data.
        while (n < length && doc.at_ < doc.size()) {
          const std::uint64_t at = doc.at_;
          std::uint64_t piece = 0;
          if (at < doc.head_.size()) {
            piece = std::min<std::uint64_t>(length - n, doc.head_.size() - at);
            std::memcpy(out + n, doc.head_.data() + at, piece);
          } else if (at < blanks_end) {
            piece = std::min<std::uint64_t>(length - n, blanks_end - at);
            std::memset(out + n, '\n', piece);
          } else {
            piece = std::min<std::uint64_t>(length - n, doc.size() - at);
            // The tail starts at blanks_end in the document, so that much is taken off the
            // position to index into tail_.
            std::memcpy(out + n, doc.tail_.data() + (at - blanks_end), piece);
          }
          n += piece;
          doc.at_ += piece;
        }
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = doc.size();
        // libzip trusts a field of the structure only if its bit is set in valid; this one says
        // that the size is known beforehand.
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
      case ZIP_SOURCE_FREE:
        // There is nothing to release, since the document belongs to the test and not to the
        // source.
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        // Names the commands handled above; the list takes a variable number of arguments and
        // needs the -1 as its end.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      default:
        return -1;
    }
  }

 private:
  std::string head_, tail_;
  std::uint64_t blanks_;
  // Position in the whole document as if it were stored, blank lines included, from 0 up to
  // size().
  std::uint64_t at_ = 0;
};

// Whether the process catches signal (its handler is installed), from /proc.
bool Catches(pid_t pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A search from the back limited to position 0 finds the text only at the start of the line.
    if (line.rfind("SigCgt:", 0) == 0) {
      // The line holds a hexadecimal mask in which signal n has bit n - 1: SIGINT, 2, is 0x2 and
      // SIGTERM, 15, is 0x4000. stoull skips the tab behind the colon.
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal_number - 1) & 1) != 0;
    }
  }
  // A process that is gone has no status file and also ends here, so a caller that waits for true
  // must check for itself whether the process still runs.
  return false;
}

// Ctrl-C, SIGTERM and SIGHUP while a mesh's tuples are read: the reading stops, the run ends as
// interrupted (exit status 1) and leaves no file.
TEST(FgdConvert, AStopRequestWhileReadingEndsAsInterrupted) {
  TempDir dir;
  const std::string zip_path = (dir.path() / "blank.zip").string();
  {
    // 2 to the 29th blank lines are 536,870,912 bytes to unpack and scan. The document is declared
    // before the archive is opened and lives to the end of the block, past zip_close.
    BlankLinesDocument document(std::uint64_t{1} << 29);
    int error = 0;
    zip_t* zip = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    zip_source_t* source = zip_source_function(zip, BlankLinesDocument::Callback, &document);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(zip, "FG-GML-5339-45-00-DEM5A-20161001.xml", source, 0);
    ASSERT_GE(index, 0);
    // Level 1 is the fastest deflate, and a long run of equal bytes shrinks well even so.
    ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1),
              0);
    // The document is read and compressed in this call; until then the archive holds only the
    // source.
    ASSERT_EQ(zip_close(zip), 0);
  }
  // The output gets a folder of its own, apart from the ZIP, so that the check at the end can ask
  // for an empty folder. That also catches a partly written file under another name.
  std::filesystem::create_directories(dir.path() / "out");
  const std::string obj = (dir.path() / "out" / "blank.obj").string();
  const std::string png = (dir.path() / "out" / "blank.png").string();
  // An export, and a preview (which reads the grid its own way, in parts on several threads).
  struct Case {
    std::vector<std::string> command;
    int signal_number;
    const char* said;
  };
  const std::vector<std::string> export_obj = {"--format", "obj", "-q", "-o", obj, zip_path};
  const std::vector<std::string> preview = {"--preview", png, zip_path};
  const Case cases[] = {
      {export_obj, SIGINT, "interrupted; nothing was written"},
      {export_obj, SIGTERM, "interrupted; nothing was written"},
      {export_obj, SIGHUP, "interrupted; nothing was written"},
      {preview, SIGINT, "interrupted; no preview was written"},
      {preview, SIGTERM, "interrupted; no preview was written"},
  };
  for (const auto& [command, signal_number, said] : cases) {
    SCOPED_TRACE(command[0] + " " + std::to_string(signal_number));
    TempDir run;
    const pid_t pid = tolven::testing::StartProgram(run, TOLVEN_CONVERT_PATH, command);
    ASSERT_GT(pid, 0);
    // Once the program routes the signal to its flag, it is reading (or about to).
    while (!Catches(pid, signal_number)) {
      // WNOHANG makes this a mere look. If the program has already ended, Catches could never
      // become true, and the loop would not end without this test.
      if (waitpid(pid, nullptr, WNOHANG) == pid) FAIL() << "ended before it could be stopped";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Time to get from installing the handler to the tuples. It must stay well below the seconds
    // that the blank lines take to read, or the run could finish before the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(kill(pid, signal_number), 0);
    const Outcome outcome = tolven::testing::WaitForProgram(run, pid);
    // An interrupted run ends with 1, which sets it apart from refused input, which ends with 2.
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr(said));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
  }
}

}  // namespace
}  // namespace tolven::fgd
