// Finding DEM documents in files, folders, ZIPs and ZIPs of ZIPs by their content, and refusing
// bad input with a message that names the file, before or while the grid is read.
#include "fgd/dem_inputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fgd/dem_mosaic.h"
#include "fgd_fixture.h"
#include "support/temp_dir.h"

namespace tolven::fgd {
namespace {

using ::testing::HasSubstr;
using testing::ReplaceOnce;
using testing::SampleBytes;
using testing::SamplePath;
using tolven::testing::TempDir;

std::vector<std::string> MeshCodes(const DemInputs& inputs) {
  std::vector<std::string> codes;
  for (const FoundDem& dem : inputs.dems) codes.push_back(dem.header.mesh_code);
  return codes;
}

TEST(DemInputs, RecognisedByContentWhateverTheirNames) {
  TempDir dir;
  // An unpacked download under plain names, and the ZIP of ZIPs renamed.
  std::filesystem::create_directories(dir.path() / "dl" / "deeper");
  const std::string folder = (dir.path() / "dl").string();
  dir.Write("dl/a", SampleBytes(testing::kSample00));
  dir.Write("dl/deeper/b.dat", SampleBytes(testing::kSample01));
  dir.Write("dl/notes.txt", "downloaded 2016-10-01\n");
  const std::string pack = dir.Write("pack.bin", SampleBytes(testing::kSamplePack));
  DemInputs inputs;
  UserMessage failure;
  ASSERT_TRUE(FindDemInputs({folder, pack}, &inputs, &failure)) << failure.text;
  EXPECT_THAT(MeshCodes(inputs),
              ::testing::ElementsAre("53394500", "53394501", "53394500", "53394501"));
  EXPECT_EQ(inputs.dems[2].location.DisplayName(),
            pack + "!FG-GML-533945-DEM5A-20161001.zip!FG-GML-5339-45-00-DEM5A-20161001.xml");
  ASSERT_EQ(inputs.skipped.size(), 1u);
  EXPECT_THAT(inputs.skipped[0], HasSubstr("notes.txt"));
  // The letter comes from the name when it has one.
  EXPECT_EQ(inputs.dems[0].header.TypeName(), "DEM5");
  EXPECT_EQ(inputs.dems[2].header.TypeName(), "DEM5A");
}

// A folder's files are examined several at once: they are still found in name order, and the
// first bad one in that order is the one refused, whichever is examined first.
TEST(DemInputs, FolderFoundInNameOrderAndItsFirstBadFileNamed) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "dl");
  const std::string folder = (dir.path() / "dl").string();
  for (int i = 0; i < 40; ++i) {
    dir.Write("dl/" + std::to_string(10 + i) + ".xml",
              SampleBytes(i % 2 == 0 ? testing::kSample00 : testing::kSample01));
  }
  DemInputs inputs;
  UserMessage failure;
  ASSERT_TRUE(FindDemInputs({folder}, &inputs, &failure)) << failure.text;
  ASSERT_EQ(inputs.dems.size(), 40u);
  for (std::size_t i = 0; i < inputs.dems.size(); ++i) {
    EXPECT_EQ(inputs.dems[i].location.file, folder + "/" + std::to_string(10 + i) + ".xml");
    EXPECT_EQ(inputs.dems[i].header.mesh_code, i % 2 == 0 ? "53394500" : "53394501");
  }
  // Broken ZIPs at 23 and 41: 23 is named, as one examined after another would have it.
  dir.Write("dl/23.xml", "PK\x03\x04 not a ZIP");
  dir.Write("dl/41.xml", "PK\x03\x04 not a ZIP either");
  DemInputs broken;
  EXPECT_FALSE(FindDemInputs({folder}, &broken, &failure));
  EXPECT_THAT(failure.path, HasSubstr("23.xml"));
}

TEST(DemInputs, SampleFolderRefusedForItsMixedDatums) {
  UserMessage failure;
  const auto mosaic =
      OpenDemMosaic({std::string(TOLVEN_SOURCE_DIR) + "/samples/fgd"}, {}, &failure);
  EXPECT_EQ(mosaic, nullptr);
  EXPECT_THAT(failure.text, HasSubstr("mixed datums in one mosaic"));
  EXPECT_THAT(failure.text, HasSubstr("FG-GML-5339-45-10-DEM5A-20250601.xml on JGD2024"));
}

// A bad input: the files it makes in a temp dir, and what the refusal must say.
struct BadCase {
  std::string name;
  std::function<std::vector<std::string>(const TempDir&)> make;
  std::string text;  // part of the message
  std::string file;  // part of the file named (in the path, or in the text)
  // Meshes that are sound but make no mosaic are listed before the refusal.
  bool listed = false;
};

std::vector<std::string> One(const TempDir& dir, const std::string& name, std::string bytes) {
  return {dir.Write(name, bytes)};
}
std::string Sample00With(std::string_view from, std::string_view to) {
  return ReplaceOnce(SampleBytes(testing::kSample00), from, to);
}
// Sample 00 with markup before its tuple list (or, after = true, after it).
std::string Sample00Inserting(const std::string& markup, bool after = false) {
  return after ? Sample00With("</gml:tupleList>", "</gml:tupleList>" + markup)
               : Sample00With("<gml:tupleList>", markup + "<gml:tupleList>");
}
std::string Repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}
// Past the longest token a document may hold.
const std::string kTooLong(2 << 20, 'x');
// The UTF-16LE bytes of ASCII text, after a byte order mark.
std::string Utf16(std::string_view ascii) {
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}
// A ZIP holding the 5 m download's ZIP, levels deep (1: the download itself).
std::string NestedZip(const TempDir& d, int levels) {
  std::string bytes = SampleBytes(testing::kSample5AZip);
  for (int level = 1; level < levels; ++level) {
    const std::string path = (d.path() / ("level" + std::to_string(level) + ".zip")).string();
    testing::WriteZip(path, {{"inner" + std::to_string(level) + ".zip", bytes}});
    bytes = tolven::testing::ReadFileBytes(path);
  }
  return d.Write("nested.zip", bytes);
}

const BadCase kBadCases[] = {
    {"OtherXml",
     [](const TempDir& d) { return One(d, "page.xml", "<?xml version=\"1.0\"?><html/>"); },
     "not an FGD DEM file (its root element is 'html'", "page.xml"},
    {"OtherFgdLayer",
     [](const TempDir& d) {
       return One(d, "coast.xml",
                  "<Dataset xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\">"
                  "<Cstline/></Dataset>");
     },
     "not an FGD DEM file (it holds FGD 'Cstline' data)", "coast.xml"},
    // A root of the same name in a namespace that is not GSI's FGD schema is no FGD document.
    {"DatasetOfAnotherSchema",
     [](const TempDir& d) {
       return One(d, "other.xml",
                  "<Dataset xmlns=\"http://example.org/2008/FGD_GMLSchema\"><DEM/></Dataset>");
     },
     "not an FGD DEM file (its root element is 'Dataset'", "other.xml"},
    {"NeitherXmlNorZip", [](const TempDir& d) { return One(d, "dem.xml", "mesh,height\n"); },
     "not an FGD DEM file (neither XML nor ZIP)", "dem.xml"},
    {"NotWellFormed", [](const TempDir& d) { return One(d, "x.xml", "<>\n"); },
     "not well-formed XML", "x.xml"},
    {"TruncatedZip",
     [](const TempDir& d) {
       const std::string zip = SampleBytes(testing::kSample5AZip);
       return One(d, "cut.zip", zip.substr(0, zip.size() / 2));
     },
     "broken ZIP file", "cut.zip"},
    {"DamagedZipEntry",
     [](const TempDir& d) {
       std::string zip = SampleBytes(testing::kSample5AZip);
       for (std::size_t i = 2000; i < 2400; ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
       return One(d, "damaged.zip", zip);
     },
     "", "damaged.zip!FG-GML-5339-45-00-DEM5A-20161001.xml"},
    {"ZipWithoutDem",
     [](const TempDir& d) {
       const std::string path = (d.path() / "empty.zip").string();
       testing::WriteZip(path, {{"readme.txt", "nothing here"}});
       return std::vector<std::string>{path};
     },
     "no FGD DEM file in this ZIP file", "empty.zip"},
    {"EmptyFolder",
     [](const TempDir& d) {
       std::filesystem::create_directories(d.path() / "sub");
       d.Write("sub/readme.txt", "x");
       return std::vector<std::string>{(d.path() / "sub").string()};
     },
     "no FGD DEM file in this folder", "sub"},
    {"MissingFile",
     [](const TempDir& d) { return std::vector<std::string>{(d.path() / "no.xml").string()}; },
     "cannot open", "no.xml"},
    {"TupleListLongerThanGrid",
     [](const TempDir& d) {
       return One(d, "long.xml", Sample00With("<gml:startPoint>0 0<", "<gml:startPoint>1 0<"));
     },
     "the tuple list is longer than its grid (33750 tuples from startPoint 1 0, 33749 points left)",
     "long.xml"},
    {"TupleListLongerThanGridItself",
     [](const TempDir& d) {
       return One(d, "long.xml",
                  Sample00With("\r\n</gml:tupleList>", "\r\n地表面,1.00\r\n</gml:tupleList>"));
     },
     "the tuple list is longer than its grid (33750 points)", "long.xml"},
    {"GridNotMatchingType",
     [](const TempDir& d) { return One(d, "grid.xml", Sample00With("224 149", "224 148")); },
     "grid of 225 x 149 points does not match its type (a 5 m DEM has 225 x 150)", "grid.xml"},
    {"TypeNotMatchingMesh",
     [](const TempDir& d) {
       return One(d, "type.xml", Sample00With("5mメッシュ（標高）", "10mメッシュ（標高）"));
     },
     "mesh code '53394500' is not a 6-digit mesh code as a 10 m DEM has", "type.xml"},
    {"UnknownType",
     [](const TempDir& d) { return One(d, "t.xml", Sample00With("5mメッシュ（標高）", "陰影")); },
     "not a 5 m or 10 m DEM", "t.xml"},
    {"UnknownDatum",
     [](const TempDir& d) {
       return One(d, "d.xml", Sample00With("fguuid:jgd2011.bl", "fguuid:tokyo.bl"));
     },
     "unknown coordinate system 'fguuid:tokyo.bl'", "d.xml"},
    {"EnvelopeNotMatchingMesh",
     [](const TempDir& d) {
       return One(d, "e.xml", Sample00With("35.675 139.6375", "35.675 139.65"));
     },
     "envelope does not match mesh 53394500", "e.xml"},
    {"StartPointOutside",
     [](const TempDir& d) {
       return One(d, "s.xml", Sample00With("<gml:startPoint>0 0<", "<gml:startPoint>225 0<"));
     },
     "startPoint 225 0 lies outside the grid", "s.xml"},
    {"UnknownPointType",
     [](const TempDir& d) {
       return One(d, "p.xml", Sample00With("\n地表面,591.21", "\n山頂,591.21"));
     },
     "tuple list line 2: unknown point type", "p.xml"},
    {"HeightNotANumber",
     [](const TempDir& d) {
       return One(d, "h.xml", Sample00With("\n地表面,590.55", "\n地表面,abc"));
     },
     "tuple list line 3: not 'type,height'", "h.xml"},
    {"EndsInsideTupleList",
     [](const TempDir& d) {
       return One(d, "cut.xml", SampleBytes(testing::kSample00).substr(0, 300000));
     },
     "the file ends inside its tuple list", "cut.xml"},
    {"MixedDatums",
     [](const TempDir& d) {
       return std::vector<std::string>{d.Write("a.xml", SampleBytes(testing::kSample00)),
                                       d.Write("b.xml", SampleBytes(testing::kSample11))};
     },
     "mixed datums in one mosaic", "a.xml is on JGD2011, ", true},
    // Hostile documents: each is refused at once, whatever it would cost to read on.
    {"NestedDeep",
     [](const TempDir& d) {
       return One(d, "deep.xml", Sample00Inserting(Repeated("<a>", 100000)));
     },
     "XML elements nested more than 32 deep (an FGD DEM nests about 10)", "deep.xml"},
    {"LongComment",
     [](const TempDir& d) { return One(d, "c.xml", Sample00Inserting("<!--" + kTooLong + "-->")); },
     "an XML tag, comment or processing instruction longer than 1 MiB", "c.xml"},
    // Every '>' inside the comment would end a piece given to the parser.
    {"LongCommentOfGreaterThanSigns",
     [](const TempDir& d) {
       return One(d, "c.xml", Sample00Inserting("<!--" + Repeated("x>", 1 << 20) + "-->"));
     },
     "an XML tag, comment or processing instruction longer than 1 MiB", "c.xml"},
    {"LongAttribute",
     [](const TempDir& d) {
       return One(d, "a.xml", Sample00Inserting("<a b=\"" + kTooLong + "\"/>"));
     },
     "an XML tag, comment or processing instruction longer than 1 MiB", "a.xml"},
    {"LongProcessingInstruction",
     [](const TempDir& d) { return One(d, "p.xml", Sample00Inserting("<?pi " + kTooLong + "?>")); },
     "an XML tag, comment or processing instruction longer than 1 MiB", "p.xml"},
    {"LongElementName",
     [](const TempDir& d) { return One(d, "n.xml", Sample00Inserting("<" + kTooLong + "/>")); },
     "an XML tag, comment or processing instruction longer than 1 MiB", "n.xml"},
    {"LongText",
     [](const TempDir& d) { return One(d, "t.xml", Sample00Inserting("<a>" + kTooLong + "</a>")); },
     "a text of more than 1 MiB outside the tuple list", "t.xml"},
    {"LongCommentAfterTheTuples",
     [](const TempDir& d) {
       return One(d, "c.xml", Sample00Inserting("<!--" + kTooLong + "-->", true));
     },
     // The line counts the tuple lines read past the XML parser.
     "an XML tag, comment or processing instruction longer than 1 MiB (from line 33799)", "c.xml"},
    {"NotWellFormedAfterTheTuples",
     [](const TempDir& d) { return One(d, "w.xml", Sample00Inserting("<>", true)); },
     "not well-formed XML (not well-formed (invalid token), line 33799)", "w.xml"},
    // Numbers no grid can have: said as the file has them.
    {"GridLimitsAtTheLargestInteger",
     [](const TempDir& d) {
       return One(d, "g.xml", Sample00With("224 149", "2147483647 2147483647"));
     },
     "grid of 2147483648 x 2147483648 points does not match its type", "g.xml"},
    {"EnvelopeNotANumber",
     [](const TempDir& d) {
       return One(d, "e.xml", Sample00With("35.666666667 139.625", "nan nan"));
     },
     "envelope corners missing or not 'latitude longitude' in degrees", "e.xml"},
    {"EnvelopeInfinite",
     [](const TempDir& d) {
       return One(d, "e.xml", Sample00With("35.675 139.6375", "inf 139.6375"));
     },
     "envelope corners missing or not 'latitude longitude' in degrees", "e.xml"},
    // Found once the tuples are read.
    {"TwoDems",
     [](const TempDir& d) {
       const std::string xml = SampleBytes(testing::kSample00);
       const std::size_t begin = xml.find("<DEM ");
       const std::size_t end = xml.find("</DEM>") + 6;
       return One(d, "two.xml",
                  ReplaceOnce(xml, "</Dataset>", xml.substr(begin, end - begin) + "</Dataset>"));
     },
     "more than one DEM in one file", "two.xml"},
    {"SequenceRule",
     [](const TempDir& d) {
       return One(d, "r.xml", Sample00With("order=\"+x-y\"", "order=\"+y-x\""));
     },
     "sequence rule '+y-x' is not supported (only +x-y)", "r.xml"},
    {"EndsEarlyInsideATupleLine",
     [](const TempDir& d) {
       const std::string xml = SampleBytes(testing::kSample00);
       return One(d, "cut.xml", xml.substr(0, xml.find("\n地表面,590.55") + 5));
     },
     "the file ends inside its tuple list", "cut.xml"},
    // Files named for what they are.
    {"EmptyFile", [](const TempDir& d) { return One(d, "empty.xml", ""); },
     "not an FGD DEM file (an empty file)", "empty.xml"},
    {"DoubledByteOrderMark",
     [](const TempDir& d) {
       return One(d, "bom.xml", "\xEF\xBB\xBF\xEF\xBB\xBF" + SampleBytes(testing::kSample00));
     },
     "not an FGD DEM file (two byte order marks at its start, not XML)", "bom.xml"},
    {"SelfExtractingDownload",
     [](const TempDir& d) {
       return One(d, "dem.exe",
                  "MZ\x90" + std::string(1000, '\0') + SampleBytes(testing::kSample5AZip));
     },
     "not an FGD DEM file (a Windows program, not a ZIP; a self-extracting download is unpacked "
     "first)",
     "dem.exe"},
    // UTF-16 is XML: read as such, and refused for what it holds.
    {"Utf16OtherXml",
     [](const TempDir& d) {
       return One(d, "u.xml", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><html/>"));
     },
     "not an FGD DEM file (its root element is 'html'", "u.xml"},
    {"EncryptedZip",
     [](const TempDir& d) {
       const std::string path = (d.path() / "locked.zip").string();
       testing::WriteZip(path, {{"dem.xml", SampleBytes(testing::kSample00)}}, "secret");
       return std::vector<std::string>{path};
     },
     "encrypted ZIP entry (it needs a password; unpack it first)", "locked.zip!dem.xml"},
    {"ZipsNestedTooDeep",
     [](const TempDir& d) { return std::vector<std::string>{NestedZip(d, 5)}; },
     "ZIP files nested more than 4 deep", "nested.zip!inner4.zip!inner3.zip!inner2.zip!inner1.zip"},
    {"MeshesFarApart",
     [](const TempDir&) {
       return std::vector<std::string>{SamplePath(testing::kSample00),
                                       SamplePath(testing::kSampleCoast)};
     },
     "the meshes lie far apart: their rectangle of 33150 rows x 105975 columns at 5 m", "99.9%",
     true},
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, RefusedWithAMessageNamingTheFile) {
  const BadCase& c = GetParam();
  TempDir dir;
  const std::vector<std::string> paths = c.make(dir);
  UserMessage failure;
  FailureKind kind = FailureKind::kFailed;
  std::unique_ptr<DemMosaic> mosaic = OpenDemMosaic(paths, {}, &failure, &kind);
  if (mosaic != nullptr) {
    // Some faults show only when the tuples are read: the source stops and says why.
    const testing::Drained drained = testing::Drain(*mosaic);
    failure = drained.failure;
    kind = mosaic->failure_kind();
  }
  ASSERT_FALSE(failure.empty()) << c.name;
  EXPECT_THAT(failure.text, HasSubstr(c.text));
  EXPECT_THAT(failure.path + " " + failure.text, HasSubstr(c.file));
  // Refused input, not a failure to read it (the exit status tells them apart).
  EXPECT_EQ(kind, FailureKind::kRefused);
  // A listing of the same input is refused alike; meshes that are sound but do not go together
  // are described before the refusal.
  UserMessage list_failure;
  FailureKind list_kind = FailureKind::kFailed;
  const std::string listing = ListDemInputs(paths, {}, &list_failure, &list_kind);
  EXPECT_THAT(list_failure.text, HasSubstr(c.text));
  EXPECT_EQ(list_kind, FailureKind::kRefused);
  if (c.listed) {
    EXPECT_THAT(listing, HasSubstr("\nrefused: " + c.text));
  } else {
    EXPECT_EQ(listing, "");
  }
  if (c.name == "MixedDatums") {
    EXPECT_THAT(listing, HasSubstr("53394511  DEM5  2015-04-01  JGD2000"));
  }
}

INSTANTIATE_TEST_SUITE_P(Refused, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return info.param.name; });

// A stop request ends reading wherever it comes: while the inputs are looked through, while a
// mesh's tuples are read, while they are listed; the failure says it was a stop.
bool g_stop = false;
bool StopFlag() { return g_stop; }

TEST(StopRequest, EndsReadingAsInterrupted) {
  MosaicOptions options;
  options.stop_requested = StopFlag;
  for (const std::string_view sample : {testing::kSample00, testing::kSamplePack}) {
    SCOPED_TRACE(sample);
    const std::vector<std::string> paths = {SamplePath(sample)};
    g_stop = true;
    UserMessage failure;
    FailureKind kind = FailureKind::kRefused;
    EXPECT_EQ(OpenDemMosaic(paths, options, &failure, &kind), nullptr);
    EXPECT_EQ(kind, FailureKind::kInterrupted);
    EXPECT_EQ(failure.text, "interrupted while reading");
    EXPECT_EQ(ListDemInputs(paths, options, &failure, &kind), "");
    EXPECT_EQ(kind, FailureKind::kInterrupted);

    g_stop = false;
    std::unique_ptr<DemMosaic> mosaic = OpenDemMosaic(paths, options, &failure, &kind);
    ASSERT_NE(mosaic, nullptr) << failure.text;
    g_stop = true;
    const testing::Drained drained = testing::Drain(*mosaic);
    EXPECT_EQ(drained.failure.text, "interrupted while reading");
    EXPECT_EQ(mosaic->failure_kind(), FailureKind::kInterrupted);
    g_stop = false;
  }
}

// Options the mosaic refuses.
TEST(MosaicOptions, OutOfRangeRefused) {
  const std::vector<std::string> paths = {SamplePath(testing::kSample00)};
  struct Case {
    int resolution_m;
    std::optional<LatLonBox> bbox;
    int step;
    std::string text;
  };
  const Case cases[] = {
      {7, std::nullopt, 1, "the resolution must be 5 or 10"},
      {0, std::nullopt, 0, "the step must be 1 or more"},
      {0, LatLonBox{35.0, 139.0, 35.1, 139.1}, 1, "the --bbox box holds no point"},
  };
  for (const Case& c : cases) {
    MosaicOptions options;
    options.resolution_m = c.resolution_m;
    options.bbox = c.bbox;
    options.step = c.step;
    UserMessage failure;
    EXPECT_EQ(OpenDemMosaic(paths, options, &failure), nullptr);
    EXPECT_THAT(failure.text, HasSubstr(c.text));
  }
}

TEST(MosaicOptions, BoxParsedFromText) {
  const auto box = ParseLatLonBox("35.67,139.625,35.675,139.63");
  ASSERT_TRUE(box.has_value());
  EXPECT_DOUBLE_EQ(box->lat1, 35.67);
  EXPECT_DOUBLE_EQ(box->lon2, 139.63);
  for (const char* bad : {"", "35,139,36", "35,139,36,140,1", "a,b,c,d", "95,139,36,140",
                          "35,139,36,140x", "35;139;36;140"}) {
    EXPECT_FALSE(ParseLatLonBox(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tolven::fgd
