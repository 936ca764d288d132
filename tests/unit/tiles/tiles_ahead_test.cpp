#include "tiles/tiles_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_selection.h"
#include "tiles/tile_set.h"

namespace tolven {
namespace {

using testing::TempDir;

TEST(TilesAheadTest, GivesTheFirstBytesAsTheReadingRulesDo) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::string head;
  };
  const Case cases[] = {
      {"text", "533945  header\r\n  100", "533945  header\r\n  100"},
      {"cut at a Ctrl-Z", "<?xml\x1a more", "<?xml"},
      {"empty", "", ""},
      {"one read's worth", std::string(5000, 'x'), std::string(4096, 'x')},
  };
  for (const Case& c : cases) {
    TilesAhead ahead;
    const auto head = ahead.OpenAhead(dir.Write("t.mem", c.bytes));
    ASSERT_TRUE(head.has_value()) << c.name;
    EXPECT_EQ(*head, c.head) << c.name;
  }
  TilesAhead ahead;
  EXPECT_FALSE(ahead.OpenAhead((dir.path() / "absent.mem").string()).has_value());
  EXPECT_FALSE(ahead.OpenAhead(dir.path().string()).has_value());  // a folder's read fails
}

// The tiles a TileSet reads through the source are the files opened ahead (each opened once):
// removed after OpenAhead, they still read; a tile not opened ahead opens as TileFiles() does.
TEST(TilesAheadTest, TheSelectedTilesReadFromTheFilesOpenedAhead) {
  TempDir dir;
  const auto flat = [](int, int) { return std::string("  100"); };
  const std::string west = dir.Write("533945.mem", testing::TileFileBytes("533945", "W", flat));
  const std::string east = dir.Write("533946.mem", testing::TileFileBytes("533946", "E", flat));
  TilesAhead ahead;
  ASSERT_TRUE(ahead.OpenAhead(west).has_value());
  TileSelection selection = SelectTiles({west, east});
  ASSERT_TRUE(selection.accepted);
  TileSet& tiles = selection.tiles;
  tiles.set_stream_source(ahead);
  std::filesystem::remove(west);

  TileHeaders headers = OpenTilesReadingHeaders(tiles);
  ASSERT_TRUE(headers.ok);
  EXPECT_EQ(headers.map_names[0].substr(0, 1), "W");
  EXPECT_EQ(headers.map_names[1].substr(0, 1), "E");
  std::string line;
  ASSERT_TRUE(tiles.Stream(0).ReadLine(line));
  EXPECT_EQ(line.size(), 1009u);
  tiles.CloseTileStreams();

  // Taken once: the file opened ahead is gone now, as a TileFiles() open would find it.
  headers = OpenTilesReadingHeaders(tiles);
  EXPECT_FALSE(headers.ok);
  EXPECT_EQ(headers.error.path, west);
  EXPECT_EQ(headers.error.text, TileOpenFailure(west, ENOENT).text);
}

}  // namespace
}  // namespace tolven
