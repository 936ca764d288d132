#include "tiles/tile_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/row_line.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

using testing::TempDir;

// Field k of line l of tile `code` encodes where it came from, so a wrong stream order shows.
std::string MarkedField(std::string_view code, int line, int k) {
  return std::string(code.substr(4, 2)) + std::to_string(line % 10) + std::to_string(k % 10) + " ";
}

class TileSetTest : public ::testing::Test {
 protected:
  TileSet Load(const std::vector<std::string>& codes) {
    std::vector<std::string> paths;
    for (const auto& code : codes) {
      paths.push_back(
          dir_.Write(code + ".mem", testing::TileFileBytes(code, code, [code](int line, int k) {
                       return MarkedField(code, line, k);
                     })));
    }
    TileSelection selection = SelectTiles(paths);
    EXPECT_TRUE(selection.accepted);
    return std::move(selection.tiles);
  }
  TempDir dir_;
};

TEST_F(TileSetTest, StreamsStartAtDataLineZeroInGridOrder) {
  TileSet tiles = Load({"533936", "533945", "533935", "533946"});
  UserMessage error;
  ASSERT_TRUE(tiles.OpenTileStreams(&error));
  std::string line;
  // Row 0 is 45, 46; row 1 is 35, 36. Each field says tile, line digit, value digit.
  const char* expected[2][2] = {{"4503 ", "4603 "}, {"3503 ", "3603 "}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) {
      ASSERT_TRUE(tiles.Stream(r, c).ReadLine(line));
      EXPECT_EQ(line.size(), 1009u);
      EXPECT_EQ(DataLineField(line, 3), expected[r][c]);
    }
  }
  EXPECT_EQ(tiles.PathOf(2), (dir_.path() / "533935.mem").string());
  tiles.CloseTileStreams();
  EXPECT_FALSE(tiles.streams_open());
}

TEST_F(TileSetTest, OpenFailureNamesTheTileAndLeavesNothingOpen) {
  TileSet tiles = Load({"533945", "533946"});
  std::filesystem::remove(dir_.path() / "533946.mem");
  UserMessage error;
  EXPECT_FALSE(tiles.OpenTileStreams(&error));
  EXPECT_FALSE(tiles.streams_open());
  EXPECT_EQ(error.text, tile_messages::kCannotOpenTile);
  EXPECT_EQ(error.path, (dir_.path() / "533946.mem").string());
}

}  // namespace
}  // namespace tolven

namespace tolven {
namespace {

// A tile replaced by a FIFO or a device after it was selected is refused when it is opened, by
// the header read and by the outputs' open alike, without waiting for a writer.
TEST(TileSetOpenTest, ATileThatBecameAFifoIsRefusedAtTheOpen) {
  TempDir dir;
  const auto flat = [](int, int) { return std::string("  100"); };
  const std::string west = dir.Write("533945.mem", testing::TileFileBytes("533945", "W", flat));
  const std::string east = dir.Write("533946.mem", testing::TileFileBytes("533946", "E", flat));
  TileSelection selection = SelectTiles({west, east});
  ASSERT_TRUE(selection.accepted);
  std::filesystem::remove(east);
  ASSERT_EQ(mkfifo(east.c_str(), 0600), 0);

  const TileHeaders headers = ReadTileHeaders(selection.tiles);
  EXPECT_FALSE(headers.ok);
  EXPECT_EQ(headers.error.text, tile_messages::kNotARegularFile);
  EXPECT_EQ(headers.error.path, east);

  UserMessage error;
  EXPECT_FALSE(selection.tiles.OpenTileStreams(&error));
  EXPECT_EQ(error.text, tile_messages::kNotARegularFile);
  EXPECT_EQ(error.path, east);
  EXPECT_FALSE(selection.tiles.streams_open());
}

}  // namespace
}  // namespace tolven
