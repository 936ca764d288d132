// Meshes decoded ahead of the rows on several threads: the rows are the same as one thread's for
// every layout, a broken mesh fails the mosaic as it would on one thread, a stop ends it, and
// the meshes decoded ahead stay within their budget however many meshes there are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "fgd/dem_mosaic.h"
#include "fgd_fixture.h"
#include "support/temp_dir.h"

namespace tolven::fgd {
namespace {

using testing::Drain;
using testing::Drained;
using ::testing::HasSubstr;
using testing::SamplePath;
using tolven::testing::TempDir;

Drained DrainWith(const std::vector<std::string>& paths, MosaicOptions options, int threads,
                  std::int64_t* peak = nullptr) {
  options.decode_threads = threads;
  UserMessage failure;
  std::unique_ptr<DemMosaic> mosaic = OpenDemMosaic(paths, options, &failure);
  EXPECT_NE(mosaic, nullptr) << failure.text;
  if (mosaic == nullptr) return {};
  Drained d = Drain(*mosaic);
  if (peak != nullptr) *peak = mosaic->peak_cells();
  return d;
}

// A block of rows x columns neighbouring 5 m meshes of secondary mesh 533945 (moved copies of
// one sample), written into dir.
std::vector<std::string> Block(TempDir& dir, int rows, int columns) {
  std::vector<std::string> paths;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const std::string code = "533945" + std::to_string(y) + std::to_string(x);
      paths.push_back(dir.Write(code + ".xml", testing::MovedSample00(code)));
    }
  }
  return paths;
}

TEST(MeshPrefetch, RowsAreOneThreadsForEveryLayout) {
  TempDir dir;
  const std::vector<std::string> block = Block(dir, 3, 4);
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    int resolution_m;
    int step;
  };
  const Case cases[] = {
      {"a block of 3 x 4 meshes", block, 0, 1},
      {"the block at every third point", block, 0, 3},
      {"5 m and 10 m at 5 m",
       {SamplePath(testing::kSample10B), SamplePath(testing::kSample5AZip)},
       5,
       1},
      {"5 m and 10 m at 10 m",
       {SamplePath(testing::kSample10B), SamplePath(testing::kSample5AZip)},
       10,
       1},
      {"a ZIP of 5 m meshes", {SamplePath(testing::kSample5AZip)}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MosaicOptions options;
    options.resolution_m = c.resolution_m;
    options.step = c.step;
    const Drained one = DrainWith(c.paths, options, 1);
    ASSERT_TRUE(one.failure.empty()) << one.failure.text;
    for (const int threads : {2, 8}) {
      const Drained many = DrainWith(c.paths, options, threads);
      ASSERT_TRUE(many.failure.empty()) << many.failure.text;
      EXPECT_EQ(many.kinds, one.kinds) << threads;
      EXPECT_EQ(many.heights, one.heights) << threads;
    }
  }
}

TEST(MeshPrefetch, ABrokenMeshFailsTheMosaicAsOnOneThread) {
  TempDir dir;
  std::vector<std::string> paths = Block(dir, 3, 2);
  // The middle band's eastern mesh has a height that is no number.
  paths[3] = dir.Write("broken.xml", testing::ReplaceOnce(testing::MovedSample00("53394511"),
                                                          "地表面,", "地表面,x"));
  const Drained one = DrainWith(paths, {}, 1);
  ASSERT_FALSE(one.failure.empty());
  for (const int threads : {2, 8}) {
    const Drained many = DrainWith(paths, {}, threads);
    EXPECT_EQ(many.failure.text, one.failure.text);
    EXPECT_EQ(many.failure.path, one.failure.path);
    EXPECT_EQ(many.kinds.size(), one.kinds.size()) << "the rows read before the failure";
  }
  EXPECT_THAT(one.failure.path, HasSubstr("broken.xml"));
}

TEST(MeshPrefetch, AStopEndsTheMosaicAsInterrupted) {
  TempDir dir;
  const std::vector<std::string> paths = Block(dir, 4, 4);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  MosaicOptions options;
  options.stop_requested = [stop] { return stop->load(); };
  options.decode_threads = 4;
  UserMessage failure;
  std::unique_ptr<DemMosaic> mosaic = OpenDemMosaic(paths, options, &failure);
  ASSERT_NE(mosaic, nullptr) << failure.text;
  stop->store(true);  // the meshes are found; their tuples are read once the rows need them
  const Drained d = Drain(*mosaic);
  EXPECT_EQ(mosaic->failure_kind(), FailureKind::kInterrupted);
  EXPECT_THAT(d.failure.text, HasSubstr("interrupted"));
}

TEST(MeshPrefetch, MeshesDecodedAheadStayWithinTheirBudget) {
  TempDir dir;
  // Ten bands of ten meshes (33,750 points each): decoding all ahead would hold 3,375,000.
  const std::vector<std::string> paths = Block(dir, 10, 10);
  std::int64_t peak = 0;
  const Drained d = DrainWith(paths, {}, 8, &peak);
  ASSERT_TRUE(d.failure.empty()) << d.failure.text;
  constexpr std::int64_t kBand = 10 * 33'750;
  // The band being read, and ahead of it at most the budget (the larger of 1 Mi points and half
  // a band) and the mesh each worker started when the budget was nearly full.
  EXPECT_LE(peak, kBand + std::max<std::int64_t>(1 << 20, kBand / 2) + 8 * 33'750);
  EXPECT_GT(peak, kBand);  // meshes were decoded ahead
}

}  // namespace
}  // namespace tolven::fgd
