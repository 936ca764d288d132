// A tile whose medium fails in the middle of an output, for every output: both DXF writers and
// the transfer to Shade stop at once, still end their file or their exchange, name the tile, and
// leave the host idle with every tile closed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "dxf/surface_writers.h"
#include "output/output_sink.h"
#include "shade/shade_link.h"
#include "support/faulty_tiles.h"
#include "support/shade/recording_host.h"
#include "support/shade/simulated_desktop.h"
#include "support/shade/stand_in_shade.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_messages.h"
#include "tiles/tile_selection.h"

namespace tolven::testing {
namespace {

enum class Output { kFaces, kBezier, kShade };

struct FailureCase {
  const char* name;
  Output output;
  const char* tile;  // the tile that fails
  int line;          // the line whose read fails (1: the first data line)
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// What one output did: its bytes (DXF) or the points Shade received, and how it ended.
struct Outcome {
  bool tile_failed = false;
  UserMessage message;
  std::string bytes;
  std::vector<ShadePoint> points;
  bool shade_dialog_closed = false;
  std::vector<bool> busy_states;
  bool streams_open = false;
};

class MidOutputFailure : public ::testing::TestWithParam<FailureCase> {
 protected:
  // A 2 x 2 grid at density 1/2: large enough for several buffers of every output.
  TileSet Grid() {
    std::vector<std::string> paths;
    for (const char* code : {"533935", "533936", "533945", "533946"}) {
      paths.push_back(
          dir_.Write(std::string(code) + ".mem", TileFileBytes(code, "map", [](int line, int k) {
                       return ElevationField((line * 7 + k * 3) % 500);
                     })));
    }
    TileSelection selection = SelectTiles(paths);
    EXPECT_TRUE(selection.accepted);
    return std::move(selection.tiles);
  }

  Outcome Run(Output output, const TileStreamSource& source) {
    TileSet tiles = Grid();
    tiles.set_stream_source(source);
    ConversionOptions options;
    options.density = output == Output::kShade ? Density::kEveryFourth : Density::kEverySecond;
    options.surface_type =
        output == Output::kBezier ? SurfaceType::kBezierMesh : SurfaceType::kFaces;
    RecordingHost host;
    Outcome outcome;
    if (output == Output::kShade) {
      SimulatedDesktop desktop;
      StandInShade shade(desktop);
      ShadeWaitPolicy wait;
      wait.poll_interval = std::chrono::milliseconds(1);
      const ShadeResult result =
          TransferToShade(desktop, shade.main_window(), tiles, options, host, wait);
      outcome.tile_failed = result.status == ShadeStatus::kTileFailed;
      outcome.message = result.message;
      EXPECT_TRUE(shade.WaitForCommand(ShadeLastCommand));
      const ShadeTranscript transcript = shade.transcript();
      for (const auto& line : transcript.lines) {
        outcome.points.insert(outcome.points.end(), line.begin(), line.end());
      }
      outcome.shade_dialog_closed = transcript.ends == 1;
    } else {
      MemorySink sink;
      const ExportResult result = WriteSurface(sink, tiles, options, host);
      outcome.tile_failed = result.status == ExportStatus::kTileFailed;
      outcome.message = result.message;
      outcome.bytes = sink.bytes();
    }
    outcome.busy_states = host.busy_states;
    outcome.streams_open = tiles.streams_open();
    return outcome;
  }

  TempDir dir_;
};

TEST_P(MidOutputFailure, StopsNamesTheTileAndStillEndsTheOutput) {
  const FailureCase& c = GetParam();
  const Outcome complete = Run(c.output, TileFiles());
  ASSERT_FALSE(complete.tile_failed);
  const Outcome failed = Run(c.output, FaultyTileStreams(std::string(c.tile) + ".mem", c.line));

  ASSERT_TRUE(failed.tile_failed);
  EXPECT_EQ(failed.message.text, tile_messages::kCannotReadTile);
  EXPECT_EQ(failed.message.path, (dir_.path() / (std::string(c.tile) + ".mem")).string());
  EXPECT_EQ(failed.message.reason, std::strerror(EIO));
  EXPECT_EQ(failed.busy_states, (std::vector<bool>{true, false}));
  EXPECT_FALSE(failed.streams_open);

  if (c.output == Output::kShade) {
    // What Shade got is the start of the full transfer, and its dialog was closed all the same.
    EXPECT_LT(failed.points.size(), complete.points.size());
    EXPECT_TRUE(std::equal(failed.points.begin(), failed.points.end(), complete.points.begin()));
    EXPECT_TRUE(failed.shade_dialog_closed);
    return;
  }
  // The file ends as every DXF file does, and what comes before its trailer is the start of the
  // complete file: nothing of the failed line was written.
  const std::string trailer = std::string(c.output == Output::kBezier ? "  0\r\nSEQEND\r\n" : "") +
                              "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  ASSERT_TRUE(failed.bytes.ends_with(trailer));
  const std::string body = failed.bytes.substr(0, failed.bytes.size() - trailer.size());
  EXPECT_LT(body.size(), complete.bytes.size() - trailer.size());
  EXPECT_TRUE(complete.bytes.starts_with(body));
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutput, MidOutputFailure,
    ::testing::Values(FailureCase{"FacesFirstDataLine", Output::kFaces, "533945", 1},
                      FailureCase{"FacesMiddleOfTheSouthRow", Output::kFaces, "533936", 101},
                      FailureCase{"FacesLastLine", Output::kFaces, "533935", 199},
                      FailureCase{"BezierFirstDataLine", Output::kBezier, "533946", 1},
                      FailureCase{"BezierMiddle", Output::kBezier, "533935", 120},
                      FailureCase{"BezierLastLine", Output::kBezier, "533936", 199},
                      FailureCase{"ShadeFirstDataLine", Output::kShade, "533945", 1},
                      FailureCase{"ShadeMiddle", Output::kShade, "533936", 77},
                      FailureCase{"ShadeLastLine", Output::kShade, "533935", 197}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MidOutputFailureAtOpen, TheHeaderReadFailingEndsBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string path =
      dir.Write("533945.mem", TileFileBytes("533945", "map", [](int, int) { return "  100"; }));
  TileSelection selection = SelectTiles({path});
  ASSERT_TRUE(selection.accepted);
  const FaultyTileStreams source("533945.mem", 0);
  selection.tiles.set_stream_source(source);
  MemorySink sink;
  RecordingHost host;
  const ExportResult result = WriteSurface(sink, selection.tiles, ConversionOptions{}, host);
  EXPECT_EQ(result.status, ExportStatus::kTileFailed);
  EXPECT_EQ(result.message.path, path);
  EXPECT_EQ(sink.bytes(), "");
  EXPECT_EQ(host.busy_states, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tolven::testing
