/*
 * Checks the doubts raised about files that may not be elevation tiles, from one field up to a
 * whole file read. A table of names, headers and first data lines goes through InspectTile, whose
 * three flags TileDoubtMessage turns into a warning and LoadWarning folds into one message for the
 * whole load. The last test takes the full path on real files: SelectTiles, then ReadTileHeaders,
 * which inspects each file as it reads it. A doubt is a warning and not a failure, so the tests
 * expect the load to succeed either way.
 */
#include "tiles/tile_doubts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

using namespace tile_messages;
using testing::TempDir;

// A data line of 200 fields after the 9-byte prefix.
std::string DataLine(const std::string& field) {
  // The prefix is nine bytes, so a five-byte field gives 9 + 200 * 5 = 1009 bytes, and field k
  // starts at byte 9 + 5k.
  std::string line = "533945001";
  for (int k = 0; k < 200; ++k) line += field;
  return line;
}

// One row of the table. An absent data_line means that the line could not be read, while an empty
// one means that it was read and holds nothing; only the second raises a doubt.
struct DoubtCase {
  const char* name;
  std::string tile_name;
  std::string header;
  std::optional<std::string> data_line;
  // The flags stand in the order no data lines, header not of its mesh, fields not numbers.
  TileDoubts doubts;
};

class InspectTileTest : public ::testing::TestWithParam<DoubtCase> {};

TEST_P(InspectTileTest, FindsWhatDoesNotLookLikeATile) {
  const DoubtCase& c = GetParam();
  // The view borrows the string held by the test parameter, which outlives the call, so nothing is
  // copied.
  const std::optional<std::string_view> line =
      c.data_line ? std::optional<std::string_view>(*c.data_line) : std::nullopt;
  EXPECT_EQ(InspectTile(c.tile_name, c.header, line), c.doubts);
}

// Header of mesh 533945. OtherMesh keeps it and changes only the file name to 533946, so the
// mismatch alone raises the doubt.
const std::string kHeader = testing::TileHeaderLine("533945", "Kita");

// An empty line has no fields to judge, so EmptyFile and HeaderOnly leave the third flag clear.
// ShortLine keeps 100 bytes: the prefix, 18 whole fields and one space of the next.
// LineCutInAField keeps 12, which leaves " 12". Neither cut piece may count as a bad field, though
// five spaces in BlankField do.
INSTANTIATE_TEST_SUITE_P(
    Cases, InspectTileTest,
    ::testing::Values(
        DoubtCase{"Tile", "533945.mem", kHeader, DataLine(" 1234"), {}},
        DoubtCase{"SeaAndNegative", "533945.mem", kHeader, DataLine("-9999"), {}},
        DoubtCase{"NegativeElevation", "533945.mem", kHeader, DataLine("  -12"), {}},
        // The reading rules take short lines as they are: a short line of elevations is a tile.
        DoubtCase{"ShortLine", "533945.mem", kHeader, DataLine(" 1234").substr(0, 100), {}},
        DoubtCase{"LineCutInAField", "533945.mem", kHeader, DataLine(" 1234").substr(0, 12), {}},
        DoubtCase{"EmptyFile", "533945.mem", "", "", {true, true, false}},
        DoubtCase{"HeaderOnly", "533945.mem", kHeader, "", {true, false, false}},
        DoubtCase{"OtherMesh", "533946.mem", kHeader, DataLine(" 1234"), {false, true, false}},
        // A single file of another name: its header must begin with some mesh code.
        DoubtCase{"RenamedTile", "ridge.mem", kHeader, DataLine(" 1234"), {}},
        DoubtCase{"ShortName", "a.mem", kHeader, DataLine(" 1234"), {}},
        DoubtCase{
            "RenamedNoTile", "ridge.mem", "ridge header", DataLine(" 1234"), {false, true, false}},
        DoubtCase{"ShortHeader", "ridge.mem", "5339", DataLine(" 1234"), {false, true, false}},
        DoubtCase{"Letters", "533945.mem", kHeader, DataLine(" 12a4"), {false, false, true}},
        DoubtCase{"BlankField", "533945.mem", kHeader, DataLine("     "), {false, false, true}},
        DoubtCase{"Infinity", "533945.mem", kHeader, DataLine("  inf"), {false, false, true}},
        DoubtCase{"RandomBytes",
                  "533945.mem",
                  "\x8f\x01zz",
                  "\xff\xfe\x01\x02garbage garbage",
                  {false, true, true}},
        // A failed read of the data line is reported by the output that reads it, not here.
        DoubtCase{"DataLineUnread", "533945.mem", kHeader, std::nullopt, {}}),
    [](const auto& info) { return info.param.name; });

TEST(IsElevationFieldTest, SpacesAnOptionalMinusAndDigits) {
  // The width is not checked here: "1" passes as well as a full five bytes.
  for (const char* field : {" 1234", "-9999", "    0", "12345", "  -12", "1"}) {
    EXPECT_TRUE(IsElevationField(field)) << field;
  }
  // Spaces may only lead, so "12 " and "1 234" fail, and at least one digit must follow them, so
  // blanks and a lone minus fail too.
  for (const char* field :
       {"", "     ", "    -", "1 234", "+1234", "12.34", "0x10 ", "12 ", "--1"}) {
    EXPECT_FALSE(IsElevationField(field)) << field;
  }
}

// The parts follow the order of the flags, with the separator only between two doubts: the second
// message has one doubt and no separator.
TEST(TileDoubtMessageTest, NamesTheFileAndEveryDoubt) {
  const UserMessage message = TileDoubtMessage({true, true, false}, "/d/533945.mem");
  EXPECT_EQ(message.text, std::string(kDoubtfulTile) + kDoubtsOpen + kNoDataLines +
                              kDoubtSeparator + kHeaderNotItsMesh + kDoubtsClose);
  EXPECT_EQ(message.path, "/d/533945.mem");
  EXPECT_EQ(TileDoubtMessage({false, false, true}, "t").text,
            std::string(kDoubtfulTile) + kDoubtsOpen + kFieldsNotNumbers + kDoubtsClose);
}

TEST(LoadWarningTest, IsTheFirstWarningAndCountsTheOthers) {
  EXPECT_TRUE(LoadWarning({}).empty());
  const UserMessage first = TileDoubtMessage({true, false, false}, "/d/533945.mem");
  const UserMessage second = TileDoubtMessage({false, false, true}, "/d/533946.mem");
  EXPECT_EQ(LoadWarning({first}).text, first.text);
  // Three warnings give the first one's text and path plus a count of 2. The repeated warning is
  // counted again, so the number is of warnings and not of distinct files.
  const UserMessage both = LoadWarning({first, second, second});
  EXPECT_EQ(both.text, first.text + "\n" + kMoreDoubtfulTiles + "2" + kMoreDoubtfulTilesEnd);
  EXPECT_EQ(both.path, "/d/533945.mem");
}

// The header read warns about the files that look like no tile, and reads them all the same.
TEST(ReadTileHeadersTest, WarnsAboutFilesThatDoNotLookLikeTiles) {
  const auto flat = [](int, int) { return std::string("  100"); };
  // The file cut at 5000 bytes must pass: missing lines alone are no doubt as long as the first
  // data line holds numbers.
  const struct {
    const char* name;
    std::string bytes;
    bool warned;
  } cases[] = {
      {"tile", testing::TileFileBytes("533945", "West", flat), false},
      {"lf", testing::TileFileBytes("533945", "West", flat, "\n"), false},
      {"fewer lines", testing::TileFileBytes("533945", "West", flat).substr(0, 5000), false},
      {"empty", "", true},
      {"header only", kHeader + "\r\n", true},
      {"random", "\x8f\x01zz\xff\xfe\r\nnot a number at all\r\n", true},
  };
  for (const auto& c : cases) {
    // A new folder for each case lets every file carry the name 533945.mem, so only the bytes
    // differ.
    TempDir dir;
    const std::string path = dir.Write("533945.mem", c.bytes);
    const TileSelection selection = SelectTiles({path});
    ASSERT_TRUE(selection.accepted) << c.name;
    const TileHeaders headers = ReadTileHeaders(selection.tiles);
    ASSERT_TRUE(headers.ok) << c.name;
    ASSERT_EQ(headers.map_names.size(), 1u) << c.name;
    ASSERT_EQ(headers.warnings.size(), c.warned ? 1u : 0u) << c.name;
    if (c.warned) {
      EXPECT_EQ(headers.warnings[0].path, path) << c.name;
      // rfind with position 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(headers.warnings[0].text.rfind(kDoubtfulTile, 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace tolven
