/*
 * Checks the way from a list of paths to an ordered set of tiles with their map names. SelectTiles
 * either accepts the list, giving the folder, the names in grid order and the size of the grid, or
 * refuses it with a message. ReadTileHeaders then opens the accepted tiles and takes a map name
 * from each header, so it must follow a successful selection. A path that does not exist passes
 * the selection and fails only at that later step, which is why most selection tests can use
 * made-up paths. NameOptionFromMapName shortens a map name at its first full-width space.
 */
#include "tiles/tile_selection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_messages.h"

namespace tolven {
namespace {

using testing::TempDir;

// Adds no separator, so the folder must end with one.
std::vector<std::string> InFolder(const std::string& folder,
                                  const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(folder + name);
  return paths;
}

// The rules for names apply only to several files. One file is a grid of 1 by 1, even when its
// name holds no mesh code or is shorter than ten characters.
TEST(SelectTilesTest, SingleFileIsAcceptedWhateverItsName) {
  for (const std::string path : {"/data/533945.mem", "/data/terrain.txt", "a.mem", "/x/99.mem"}) {
    const TileSelection selection = SelectTiles({path});
    ASSERT_TRUE(selection.accepted) << path;
    EXPECT_EQ(selection.tiles.rows, 1);
    EXPECT_EQ(selection.tiles.columns, 1);
    EXPECT_EQ(selection.tiles.count, 1);
    // The directory followed by the TileName is the path again.
    EXPECT_EQ(selection.tiles.PathOf(0), path);
  }
  // The directory keeps its closing slash, so a path is rebuilt by plain joining.
  EXPECT_EQ(SelectTiles({"/data/533945.mem"}).tiles.directory, "/data/");
}

TEST(SelectTilesTest, SeveralFilesTakeTheirFolderWithOneSeparator) {
  const TileSelection selection = SelectTiles(InFolder("/data/set/", {"533946.mem", "533945.mem"}));
  ASSERT_TRUE(selection.accepted);
  EXPECT_EQ(selection.tiles.directory, "/data/set/");
  // Indexes follow the grid and not the input: 533945 was passed second and is tile 0.
  EXPECT_EQ(selection.tiles.PathOf(0), "/data/set/533945.mem");
  // Several bare names get "./" as their folder, unlike a single bare name, which comes back
  // unchanged.
  EXPECT_EQ(SelectTiles({"533946.mem", "533945.mem"}).tiles.PathOf(1), "./533946.mem");
}

// An empty path means that the message is about the list as a whole and not about one file.
struct RefusalCase {
  const char* name;
  std::vector<std::string> paths;
  std::string text;  // the message
  std::string path;  // the file it names, if any
};

class SelectTilesRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SelectTilesRefusalTest, RefusesWithAMessageNamingTheFault) {
  const TileSelection selection = SelectTiles(GetParam().paths);
  EXPECT_FALSE(selection.accepted);
  EXPECT_EQ(selection.refusal.text, GetParam().text);
  EXPECT_EQ(selection.refusal.path, GetParam().path);
}

// Rows and columns 0 to 7 fill the whole block 5339 with 64 tiles. The last one, 534000, is a
// valid code too, so the list is at fault for its length and not for a name.
std::vector<std::string> SixtyFiveTiles() {
  std::vector<std::string> paths;
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 8; ++column) {
      paths.push_back("/d/5339" + std::to_string(row) + std::to_string(column) + ".mem");
    }
  }
  paths.push_back("/d/534000.mem");
  return paths;
}

using namespace tile_messages;

// The cases also fix which fault is told when there are several. The 65 tiles would leave gaps in
// the grid as well, but the count is reported. In ShapeBeforeDigits the first path has bad digits
// and the second a name that is too short, and the first path is the one named. Characters 4 and 5
// run from 0 to 7, so 533985 and 533948 are no mesh codes. In NotARectangle three tiles span two
// rows and two columns, which leaves 533936 open. Duplicate differs only in the extension, which
// does not make it another mesh.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectTilesRefusalTest,
    ::testing::Values(
        RefusalCase{"NoFiles", {}, kNoTiles, ""},
        RefusalCase{"SixtyFiveFiles", SixtyFiveTiles(), kTooManyTiles, ""},
        RefusalCase{"NameNotTenCharacters",
                    {"/d/533945.mem", "/d/533946.me"},
                    kBadTileName,
                    "/d/533946.me"},
        RefusalCase{
            "NameNotDigits", {"/d/5339x5.mem", "/d/533946.mem"}, kBadTileName, "/d/5339x5.mem"},
        RefusalCase{
            "MinorDigitEight", {"/d/533985.mem", "/d/533986.mem"}, kNotAMeshCode, "/d/533985.mem"},
        // Ten characters of the right shape whose digits are no mesh code: said so, not that the
        // name has the wrong shape.
        RefusalCase{"SixthDigitsEightAndNine",
                    {"/d/533948.mem", "/d/533949.mem"},
                    kNotAMeshCode,
                    "/d/533948.mem"},
        RefusalCase{
            "FifthDigitEight", {"/d/533880.mem", "/d/533870.mem"}, kNotAMeshCode, "/d/533880.mem"},
        RefusalCase{
            "ShapeBeforeDigits", {"/d/533989.mem", "/d/53398.mem"}, kNotAMeshCode, "/d/533989.mem"},
        RefusalCase{"ParentStepIsAnotherFolder",
                    {"/d/533945.mem", "/d/../533946.mem"},
                    kTilesInSeveralFolders,
                    ""},
        RefusalCase{
            "SeveralFolders", {"/d/533945.mem", "/e/533946.mem"}, kTilesInSeveralFolders, ""},
        RefusalCase{
            "Gap", {"/d/533945.mem", "/d/533947.mem"}, std::string(kMissingMesh) + "533946", ""},
        RefusalCase{"NotARectangle",
                    {"/d/533945.mem", "/d/533946.mem", "/d/533935.mem"},
                    std::string(kMissingMesh) + "533936",
                    ""},
        // 533947's eastern neighbour is 534040, across the seam of characters 2-3.
        RefusalCase{"MissingAcrossTheSeam",
                    {"/d/533947.mem", "/d/534041.mem"},
                    std::string(kMissingMesh) + "534040",
                    ""},
        RefusalCase{"Duplicate",
                    {"/d/533945.mem", "/d/533946.mem", "/d/533945.txt"},
                    std::string(kDuplicateMesh) + "533945",
                    ""}),
    [](const auto& info) { return info.param.name; });

TEST(SelectTilesTest, SixtyFourFilesAreAccepted) {
  std::vector<std::string> paths = SixtyFiveTiles();
  // Drops 534000, the one tile outside the block, and leaves a full square of 8 by 8.
  paths.pop_back();
  const TileSelection selection = SelectTiles(paths);
  ASSERT_TRUE(selection.accepted) << selection.refusal.text;
  EXPECT_EQ(selection.tiles.rows, 8);
  EXPECT_EQ(selection.tiles.columns, 8);
  // The first name is the north-west corner, with the highest character 4 and the lowest character
  // 5; the last is the south-east corner.
  EXPECT_EQ(selection.tiles.names.front().view(), "533970.mem");
  EXPECT_EQ(selection.tiles.names.back().view(), "533907.mem");
}

// Character 5 ends at 7, so the tile east of 533947 is 534040: characters 2-3 go up by one and
// character 5 starts again at 0. The tiles are passed east first, so the order must come from the
// sort.
TEST(SelectTilesTest, NeighboursAcrossTheSeamFormOneRow) {
  const TileSelection selection = SelectTiles({"/d/534040.mem", "/d/533947.mem"});
  ASSERT_TRUE(selection.accepted) << selection.refusal.text;
  EXPECT_EQ(selection.tiles.names[0].view(), "533947.mem");
  EXPECT_EQ(selection.tiles.columns, 2);
}

// The same folder, written in different ways, is one folder.
TEST(SelectTilesTest, FoldersAreComparedAfterNormalisingTheirPaths) {
  // The normal form serves only the comparison. For "x/" and "./x/" the second tile is found at
  // "x/533946.mem", although its own path was written "./x/533946.mem".
  const struct {
    std::string first, second;
  } cases[] = {
      {"/d/", "/d/./"}, {"/d/", "/d//"}, {"/d/e/", "/d/./e//./"},
      {"x/", "./x/"},   {"", "./"},      {"//d/", "/d/"},
  };
  for (const auto& c : cases) {
    const TileSelection selection = SelectTiles({c.first + "533945.mem", c.second + "533946.mem"});
    EXPECT_TRUE(selection.accepted) << c.first << " " << c.second;
    // The tiles are found in the folder as the first path wrote it.
    EXPECT_EQ(selection.tiles.PathOf(1), (c.first.empty() ? "./" : c.first) + "533946.mem");
  }
}

// Only regular files are taken as tiles, after following symbolic links: anything else is refused
// before a byte is read, naming it.
TEST(SelectTilesTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  // The content is no real tile, which does not matter here: the selection looks at the kind of
  // file and not at its bytes.
  const std::string tile = dir.Write("533945.mem", "header\r\n");
  // Opening a FIFO for reading normally waits for a writer, so a selection that simply opened its
  // files could hang on this one.
  ASSERT_EQ(mkfifo((folder + "533946.mem").c_str(), 0600), 0);
  // The name is a valid mesh code, so only being a directory can get it refused.
  std::filesystem::create_directory(folder + "533935.mem");
  std::filesystem::create_symlink(tile, folder + "533936.mem");
  // The link is followed to a device that never ends. Its name is no mesh code, but a single file
  // may have any name, so the refusal must come from the kind of file.
  std::filesystem::create_symlink("/dev/zero", folder + "zero.mem");
  // The pair of the regular tile and the FIFO are neighbours that would form a valid row, so one
  // bad file is enough to refuse the list, and the message names that file and not the first.
  const struct {
    std::vector<std::string> paths;
    std::string refused;  // "": accepted
  } cases[] = {
      {{tile}, ""},
      {{folder + "533936.mem"}, ""},  // a link to a regular file
      {{folder + "533946.mem"}, folder + "533946.mem"},
      {{folder + "533935.mem"}, folder + "533935.mem"},
      {{folder + "zero.mem"}, folder + "zero.mem"},
      {{"/dev/zero"}, "/dev/zero"},
      {{tile, folder + "533946.mem"}, folder + "533946.mem"},
      // A path that does not exist is left to the open, which says why it cannot be read.
      {{folder + "absent.mem"}, ""},
  };
  for (const auto& c : cases) {
    const TileSelection selection = SelectTiles(c.paths);
    EXPECT_EQ(selection.accepted, c.refused.empty()) << c.paths.back();
    // An accepted selection has no refusal to look at.
    if (c.refused.empty()) continue;
    EXPECT_EQ(selection.refusal.text, kNotARegularFile);
    EXPECT_EQ(selection.refusal.path, c.refused);
  }
}

struct NameOptionCase {
  const char* name;
  std::string map_name;
  std::string option;
};

class NameOptionTest : public ::testing::TestWithParam<NameOptionCase> {};

// The cut drops the space and all that follows it. Without such a space the name is kept whole,
// and a name that starts with one gives an empty option.
TEST_P(NameOptionTest, CutsBeforeTheFirstFullWidthSpace) {
  EXPECT_EQ(NameOptionFromMapName(GetParam().map_name), GetParam().option);
}

// The bytes are Shift-JIS, where the full-width space is 0x81 0x40. The scan has to go character
// by character from the start, since a plain byte search would also match across two characters.
// In "\x81\x81\x40\x81\x40" the first two bytes are one character and 0x40 is the next, so the
// space starts at byte 3 and three bytes remain; a byte search would cut after one. ASCII spaces
// do not end the name, and a lead byte with nothing after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameOptionTest,
    ::testing::Values(
        // 北尾根 followed by full-width spaces: the name is the three characters.
        NameOptionCase{
            "PaddedWithFullWidthSpaces",
            "\x96\x6b\x94\xf6\x8d\xaa\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40\x81\x40",
            "\x96\x6b\x94\xf6\x8d\xaa"},
        NameOptionCase{"NoFullWidthSpaceKeepsAll20Bytes", "Kita Ridge          ",
                       "Kita Ridge          "},
        NameOptionCase{"LeadingFullWidthSpace", "\x81\x40\x96\x6b", ""},
        // 0x81 0x40 inside other characters: the trail byte 0x81 of 0x93 0x81, then '@'.
        NameOptionCase{"BytesInsideACharacterDoNotCount", "\x93\x81\x40\x41", "\x93\x81\x40\x41"},
        NameOptionCase{"TrailByte81ThenSpaceCharacter", "\x81\x81\x40\x81\x40", "\x81\x81\x40"},
        // Half-width katakana are single bytes: the space right after them counts.
        NameOptionCase{"HalfWidthKatakanaAreSingleBytes", "\xc3\xde\x81\x40", "\xc3\xde"},
        NameOptionCase{"BrokenLeadByteAtTheEnd", "ab\x96", "ab\x96"},
        NameOptionCase{"Empty", "", ""}),
    [](const auto& info) { return info.param.name; });

// A header cut at 62 bytes still gives the four bytes 58 to 61. One that ends at or before byte 58
// gives an empty name and no error.
TEST(MapNameTest, IsBytes58To77OrThoseThatExist) {
  const std::string header = std::string(58, 'h') + "ABCDEFGHIJKLMNOPQRST" + "tail";
  EXPECT_EQ(MapNameOfHeader(header), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(MapNameOfHeader(header.substr(0, 62)), "ABCD");
  EXPECT_EQ(MapNameOfHeader(header.substr(0, 58)), "");
  EXPECT_EQ(MapNameOfHeader(""), "");
}

TEST(ReadTileHeadersTest, ReadsEveryMapNameInGridOrder) {
  TempDir dir;
  const auto flat = [](int, int) { return std::string("  100"); };
  dir.Write("533946.mem", testing::TileFileBytes("533946", "East", flat));
  // The two files differ in their line ends, and the names must come out the same way from both.
  dir.Write("533945.mem", testing::TileFileBytes("533945", "West", flat, "\n"));
  const std::string folder = dir.path().string() + "/";
  // East is passed first, yet West is expected first, because the names follow the order of the
  // tiles in the selection. They keep their padding to 20 bytes.
  const TileSelection selection = SelectTiles({folder + "533946.mem", folder + "533945.mem"});
  ASSERT_TRUE(selection.accepted);
  const TileHeaders headers = ReadTileHeaders(selection.tiles);
  ASSERT_TRUE(headers.ok);
  EXPECT_EQ(headers.map_names,
            (std::vector<std::string>{"West                ", "East                "}));
}

TEST(ReadTileHeadersTest, MissingTileIsNamedInTheMessage) {
  TempDir dir;
  const std::string folder = dir.path().string() + "/";
  dir.Write("533945.mem", std::string(57, ' ') + "\r\n");  // a short header: empty map name
  // 533946.mem was never written. The selection still accepts it, so the failure must come from
  // the header read.
  const TileSelection selection = SelectTiles({folder + "533945.mem", folder + "533946.mem"});
  ASSERT_TRUE(selection.accepted);
  const TileHeaders headers = ReadTileHeaders(selection.tiles);
  // One tile that cannot be opened fails the whole read, even though the tile before it was read.
  EXPECT_FALSE(headers.ok);
  EXPECT_EQ(headers.error.text, kCannotOpenTile);
  EXPECT_EQ(headers.error.path, folder + "533946.mem");
  // The reason's wording is left open, so the test asks only that there is one.
  EXPECT_FALSE(headers.error.reason.empty());
}

}  // namespace
}  // namespace tolven
