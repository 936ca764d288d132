// The writing engine, its writes on a thread of their own: every byte in order, a failed write
// seen at a hand-over and nothing written after it, Flush waiting for the last byte, the pump
// while it waits, and an aborted export written in full.
#include "output/output_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dxf/surface_writers.h"
#include "support/shade/recording_host.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "tiles/tile_selection.h"

namespace tolven::testing {
namespace {

// A sink that keeps what it is given and how, can fail its n-th write, and can be slow.
class FakeSink : public OutputSink {
 public:
  struct Behaviour {
    int fail_on_write = 0;  // 1-based; 0 never fails
    std::chrono::microseconds delay{0};
  };
  FakeSink() : FakeSink(Behaviour{}) {}
  explicit FakeSink(Behaviour behaviour) : behaviour_(behaviour) {}

  bool Write(const char* data, std::size_t size) override {
    if (behaviour_.delay.count() > 0) std::this_thread::sleep_for(behaviour_.delay);
    std::lock_guard lock(mutex_);
    ++calls_;
    if (std::this_thread::get_id() == caller_) ++calls_on_caller_;
    if (failed_) {
      ++calls_after_failure_;
      return false;
    }
    if (calls_ == behaviour_.fail_on_write) {
      failed_ = true;
      return false;
    }
    bytes_.append(data, size);
    sizes_.push_back(size);
    return true;
  }
  void ExpectSize(std::uint64_t bytes) override {
    std::lock_guard lock(mutex_);
    if (std::this_thread::get_id() == caller_) ++calls_on_caller_;
    estimates_.push_back({bytes, bytes_.size()});
  }
  UserMessage Failure() const override {
    std::lock_guard lock(mutex_);
    return failed_ ? UserMessage{"cannot write", "fake", "full"} : UserMessage{};
  }

  std::string bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::vector<std::size_t> sizes() const {
    std::lock_guard lock(mutex_);
    return sizes_;
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int calls_on_caller() const {
    std::lock_guard lock(mutex_);
    return calls_on_caller_;
  }
  // Each estimate the sink was given, with the bytes it had been given before it.
  std::vector<std::pair<std::uint64_t, std::size_t>> estimates() const {
    std::lock_guard lock(mutex_);
    return estimates_;
  }
  int calls_after_failure() const {
    std::lock_guard lock(mutex_);
    return calls_after_failure_;
  }

 private:
  const Behaviour behaviour_;
  const std::thread::id caller_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::string bytes_;
  std::vector<std::size_t> sizes_;
  std::vector<std::pair<std::uint64_t, std::size_t>> estimates_;
  int calls_ = 0;
  int calls_on_caller_ = 0;
  int calls_after_failure_ = 0;
  bool failed_ = false;
};

// A byte pattern that shows a lost, doubled or swapped piece.
std::string Pattern(std::size_t size, std::size_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('!' + (seed * 31 + i) % 90);
  return bytes;
}

// Puts text into out, by Append or by Room and Commit, as the writers do.
void Put(OutputStream& out, const std::string& text, bool reserve) {
  if (!reserve) return out.Append(text);
  char* p = out.Room(text.size());
  text.copy(p, text.size());
  out.Commit(p + text.size());
}

TEST(OutputStream, EveryByteReachesTheSinkOnceAndInOrder) {
  struct Case {
    const char* name;
    OutputStream::Shape shape;
    std::vector<std::size_t> pieces;  // repeated in turn until total bytes are put
    std::size_t total;
  };
  const Case cases[] = {
      {"one waiting, small pieces", OutputStream::Uniform(64, 1), {1, 7, 13, 30}, 5000},
      {"pieces that fill a buffer exactly", OutputStream::Uniform(64, 4), {16, 16, 32}, 4096},
      {"pieces longer than a buffer, across hand-overs",
       OutputStream::Uniform(64, 4),
       {5, 200, 63, 64, 65, 1000},
       20000},
      {"one piece larger than any buffer", OutputStream::Uniform(32, 2), {10, 100}, 3000},
      {"small buffers first, then larger ones", {16, 32, 64, 200, 2000, 3}, {5, 17, 40, 100}, 6000},
      {"the default shape, past its small buffers", {}, {999, 70000, 48}, 66u << 20},
      {"whole buffers, the writer woken for two", {64, 64, 64, 0, 0, 3, 0, 2}, {5, 70, 300}, 9000},
      {"the dialog's DXF's shape", OutputStream::kWholeBuffers, {999, 70000, 48}, 66u << 20},
      {"nothing at all", OutputStream::Uniform(64, 4), {10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSink sink;
    std::string expected;
    {
      OutputStream out(sink, c.shape);
      for (std::size_t i = 0; expected.size() < c.total; ++i) {
        const std::string piece = Pattern(c.pieces[i % c.pieces.size()], i);
        Put(out, piece, i % 3 == 1);
        expected += piece;
        EXPECT_EQ(out.bytes_accepted(), expected.size());
      }
      EXPECT_TRUE(out.Flush());
      EXPECT_EQ(sink.bytes(), expected);  // all of it, as soon as Flush returns
      EXPECT_FALSE(out.failed());
    }
    EXPECT_EQ(sink.bytes(), expected);  // and nothing more at the end
    EXPECT_EQ(sink.calls_on_caller(), 0) << "the writes belong to the writing thread";
    for (std::size_t size : sink.sizes()) EXPECT_GT(size, 0u);
  }
}

// A writer's estimate of the size reaches the sink on the writing thread, before the next write
// that follows it, once for each new estimate.
TEST(OutputStream, TheSizeEstimateReachesTheSinkBeforeTheNextWrite) {
  FakeSink sink;
  {
    OutputStream out(sink, OutputStream::Uniform(64, 1));
    out.ExpectSize(1000);  // before anything is written
    out.Append(Pattern(100, 1));
    EXPECT_TRUE(out.Flush());
    out.ExpectSize(1000);  // the same again: not passed on twice
    out.Append(Pattern(50, 2));
    EXPECT_TRUE(out.Flush());
    out.ExpectSize(5000);
    out.Append(Pattern(10, 3));
    EXPECT_TRUE(out.Flush());
  }
  using Estimate = std::pair<std::uint64_t, std::size_t>;
  EXPECT_EQ(sink.estimates(), (std::vector<Estimate>{{1000, 0}, {5000, 150}}));
  EXPECT_EQ(sink.calls_on_caller(), 0);
}

// A writer that sleeps until two chunks wait is still woken by a Flush that leaves one.
TEST(OutputStream, FlushWakesAWriterThatWaitsForMoreChunks) {
  FakeSink sink;
  OutputStream out(sink, {64, 64, 64, 0, 0, 4, 0, 3});
  std::string expected;
  for (int round = 0; round < 50; ++round) {
    const std::string piece = Pattern(40 + round, static_cast<std::size_t>(round));
    out.Append(piece);
    expected += piece;
    // Long enough for the writer to have gone to sleep with nothing (or one chunk) waiting.
    if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(sink.bytes(), expected);
  }
}

TEST(OutputStream, FlushWaitsForASlowSinkAndTheBufferGoesOnAfterIt) {
  FakeSink sink({0, std::chrono::microseconds(3000)});
  OutputStream out(sink, OutputStream::Uniform(100, 1));
  const std::string first = Pattern(1000, 1), second = Pattern(250, 2);
  out.Append(first);
  EXPECT_TRUE(out.Flush());
  EXPECT_EQ(sink.bytes(), first);
  out.Append(second);
  EXPECT_TRUE(out.Flush());
  EXPECT_TRUE(out.Flush());  // nothing buffered: nothing written
  EXPECT_EQ(sink.bytes(), first + second);
  EXPECT_EQ(out.bytes_accepted(), first.size() + second.size());
}

TEST(OutputStream, AFailedWriteIsSeenAtAHandOverAndNothingIsWrittenAfterIt) {
  struct Case {
    const char* name;
    std::size_t queued;  // chunks that may wait besides the one being written
    int fail_on_write;
    std::chrono::microseconds delay;
  };
  const Case cases[] = {
      {"one waiting, the first write fails", 1, 1, {}},
      {"one waiting, a later write fails", 1, 4, {}},
      {"four waiting, the first write fails", 4, 1, {}},
      {"four waiting, a slow sink fails its third write", 4, 3, std::chrono::microseconds(2000)},
      {"eight waiting, the sixth write fails", 8, 6, {}},
  };
  constexpr std::size_t kBufferSize = 128;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSink sink({c.fail_on_write, c.delay});
    OutputStream out(sink, OutputStream::Uniform(kBufferSize, c.queued));
    std::string expected;
    int handed_when_seen = 0;
    // Each piece is handed over by itself (Drain), so after piece i, i buffers have been handed
    // over and, with nothing waiting behind them, written one write each.
    for (int piece = 1; piece <= 40 && handed_when_seen == 0; ++piece) {
      const std::string bytes = Pattern(kBufferSize, static_cast<std::size_t>(piece));
      out.Append(bytes);
      out.Drain();
      if (piece < c.fail_on_write) expected += bytes;
      if (out.failed()) handed_when_seen = piece;
    }
    // Seen no later than when the queue behind the failed buffer is full.
    ASSERT_GT(handed_when_seen, 0);
    EXPECT_GE(handed_when_seen, c.fail_on_write);
    EXPECT_LE(handed_when_seen, c.fail_on_write + static_cast<int>(c.queued) + 1);
    EXPECT_FALSE(out.Flush());
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(sink.bytes(), expected);  // the buffers before the failed one, and only those
    EXPECT_EQ(sink.calls_after_failure(), 0);
    EXPECT_EQ(out.failure().text, "cannot write");
    // Room is still given after a failure, and nothing more reaches the sink.
    out.Append(Pattern(10 * kBufferSize, 99));
    EXPECT_FALSE(out.Flush());
    EXPECT_EQ(sink.calls_after_failure(), 0);
  }
}

TEST(OutputStream, FailureOfTheLastBytesIsSeenAtFlush) {
  FakeSink sink({2, {}});
  OutputStream out(sink, OutputStream::Uniform(64, 4));
  out.Append(Pattern(100, 1));  // one full buffer handed over, 36 bytes left
  EXPECT_FALSE(out.failed());
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(sink.bytes(), Pattern(100, 1).substr(0, 64));
}

TEST(OutputStream, DestroyedWithoutFlushWritesEverythingAndThenLeavesTheSinkAlone) {
  FakeSink sink({0, std::chrono::microseconds(1000)});
  const std::string bytes = Pattern(1000, 5);
  {
    OutputStream out(sink, OutputStream::Uniform(100, 3));
    out.Append(bytes);
  }
  EXPECT_EQ(sink.bytes(), bytes);
  const int calls = sink.calls();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(sink.calls(), calls);
}

TEST(OutputStream, WhileItWaitsForASlowSinkTheWaitHandlerRunsOnTheCallersThread) {
  FakeSink sink({0, std::chrono::microseconds(30000)});
  OutputStream out(sink, OutputStream::Uniform(64, 1));
  int calls = 0;
  bool on_caller = true;
  const std::thread::id caller = std::this_thread::get_id();
  out.SetWaitHandler([&] {
    ++calls;
    on_caller = on_caller && std::this_thread::get_id() == caller;
  });
  const std::string bytes = Pattern(6 * 64, 3);
  out.Append(bytes);  // the fourth buffer waits for the first write, 30 ms
  EXPECT_TRUE(out.Flush());
  EXPECT_GE(calls, 2);
  EXPECT_TRUE(on_caller);
  EXPECT_EQ(sink.bytes(), bytes);
}

// A 2 x 2 grid at density 1/1: a few MiB of output, several buffers of every writer.
TileSet Grid(const TempDir& dir) {
  std::vector<std::string> paths;
  for (const char* code : {"533935", "533936", "533945", "533946"}) {
    paths.push_back(
        dir.Write(std::string(code) + ".mem", TileFileBytes(code, "map", [](int line, int k) {
                    return ElevationField((line * 7 + k * 3) % 500);
                  })));
  }
  TileSelection selection = SelectTiles(paths);
  EXPECT_TRUE(selection.accepted);
  return std::move(selection.tiles);
}

// An export aborted while buffers wait for a slow sink still writes all of them, and its
// closing lines, before the writer returns: the file equals the one a fast sink gets.
TEST(OutputStream, AnAbortedExportIsWrittenInFullThroughASlowSink) {
  for (SurfaceType surface : {SurfaceType::kFaces, SurfaceType::kBezierMesh}) {
    SCOPED_TRACE(surface == SurfaceType::kFaces ? "faces" : "bezier");
    TempDir dir;
    TileSet tiles = Grid(dir);
    ConversionOptions options;
    options.surface_type = surface;
    RecordingHost fast_host;
    fast_host.abort_at_pump = surface == SurfaceType::kFaces ? 60000 : 300000;
    MemorySink fast;
    ASSERT_EQ(WriteSurface(fast, tiles, options, fast_host).status, ExportStatus::kAborted);

    FakeSink slow({0, std::chrono::microseconds(300)});
    RecordingHost host;
    host.abort_at_pump = fast_host.abort_at_pump;
    const ExportResult result = WriteSurface(slow, tiles, options, host);
    EXPECT_EQ(result.status, ExportStatus::kAborted);
    EXPECT_EQ(slow.bytes(), fast.bytes());
    EXPECT_EQ(host.pumps, fast_host.pumps);
    EXPECT_GT(slow.sizes().size(), 4u) << "the abort came after several buffers";
  }
}

// A host whose window is only reached while the export waits for its file: Abort clicked there
// stops the export at its next test, though the writer is blocked behind a slow disk.
class WaitingHost : public RecordingHost {
 public:
  void PumpWhileWaiting() override {
    ++waits;
    flag = 0;
  }
  int waits = 0;
};

TEST(OutputStream, AnAbortClickedWhileTheExportWaitsForASlowFileStopsIt) {
  TempDir dir;
  TileSet tiles = Grid(dir);
  ConversionOptions options;
  MemorySink complete;
  RecordingHost complete_host;
  ASSERT_EQ(WriteSurface(complete, tiles, options, complete_host).status, ExportStatus::kComplete);

  FakeSink slow({0, std::chrono::microseconds(30000)});
  WaitingHost host;
  EXPECT_EQ(WriteSurface(slow, tiles, options, host).status, ExportStatus::kAborted);
  EXPECT_GE(host.waits, 1);
  EXPECT_LT(slow.bytes().size(), complete.bytes().size() / 2);
  const std::string closing = "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  ASSERT_GT(slow.bytes().size(), closing.size());
  EXPECT_EQ(slow.bytes().substr(slow.bytes().size() - closing.size()), closing);
}

}  // namespace
}  // namespace tolven::testing
