#include "tiles/tile_set.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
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

// Tile files counted as they are opened; with rewinds false their streams cannot go back to
// the start (as a test's stream in front of a file may not), and are opened again instead.
class CountingFiles final : public TileStreamSource {
 public:
  explicit CountingFiles(bool rewinds) : rewinds_(rewinds) {}
  std::unique_ptr<TileLineStream> Open(const std::string& path, int* errno_out) const override {
    ++opens;
    auto stream = TileFiles().Open(path, errno_out);
    if (rewinds_ || stream == nullptr) return stream;
    return std::make_unique<NoRewind>(std::move(stream));
  }
  mutable int opens = 0;

 private:
  class NoRewind final : public TileLineStream {
   public:
    explicit NoRewind(std::unique_ptr<TileLineStream> inner) : inner_(std::move(inner)) {}
    bool ReadLine(std::string& line) override { return inner_->ReadLine(line); }
    bool SkipLine() override { return inner_->SkipLine(); }
    bool failed() const override { return inner_->failed(); }
    int error() const override { return inner_->error(); }
    const std::string& path() const override { return inner_->path(); }

   private:
    std::unique_ptr<TileLineStream> inner_;
  };
  bool rewinds_;
};

// The header read that keeps the tiles open gives what ReadTileHeaders gives, and leaves every
// stream at data line 0; opening the streams again (a later pass) starts them over there. A
// tile is opened once where its stream can go back, and anew for every pass where it cannot.
TEST_F(TileSetTest, HeadersReadOnceTheStreamsStayOpenForEveryPass) {
  for (const bool rewinds : {true, false}) {
    TileSet tiles = Load({"533936", "533945", "533935", "533946"});
    CountingFiles files(rewinds);
    tiles.set_stream_source(files);
    const TileHeaders expected = ReadTileHeaders(tiles);
    ASSERT_TRUE(expected.ok);
    files.opens = 0;

    const TileHeaders headers = OpenTilesReadingHeaders(tiles);
    ASSERT_TRUE(headers.ok);
    EXPECT_EQ(headers.map_names, expected.map_names);
    EXPECT_EQ(headers.warnings.size(), expected.warnings.size());
    ASSERT_TRUE(tiles.streams_open());
    const char* first[2][2] = {{"4503 ", "4603 "}, {"3503 ", "3603 "}};
    std::string line;
    for (int pass = 0; pass < 3; ++pass) {
      if (pass > 0) {
        UserMessage error;
        ASSERT_TRUE(tiles.OpenTileStreams(&error));
      }
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
          ASSERT_TRUE(tiles.Stream(r, c).ReadLine(line));
          EXPECT_EQ(DataLineField(line, 3), first[r][c]) << "pass " << pass;
          for (int l = 1; l < pass * 100; ++l) ASSERT_TRUE(tiles.Stream(r, c).SkipLine());
        }
      }
    }
    // Without going back: the header read (header, data line 0, again), then two passes more.
    EXPECT_EQ(files.opens, rewinds ? 4 : 4 * 4) << "rewinds " << rewinds;
    tiles.CloseTileStreams();
  }
}

TEST_F(TileSetTest, HeaderReadFailureNamesTheTileAndLeavesNothingOpen) {
  TileSet tiles = Load({"533945", "533946"});
  std::filesystem::remove(dir_.path() / "533946.mem");
  const TileHeaders expected = ReadTileHeaders(tiles);
  const TileHeaders headers = OpenTilesReadingHeaders(tiles);
  EXPECT_FALSE(headers.ok);
  EXPECT_FALSE(tiles.streams_open());
  EXPECT_EQ(headers.error.text, expected.error.text);
  EXPECT_EQ(headers.error.path, (dir_.path() / "533946.mem").string());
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
