// The Bezier polygon-mesh writer: header, counts, the 2/3 repetition pattern and the stop cases.
#include <gtest/gtest.h>

#include <map>

#include "dxf_test_support.h"

namespace tolven::testing {
namespace {

ConversionOptions BezierOptions(int density, std::string ratio = "100") {
  ConversionOptions options;
  options.surface_type = SurfaceType::kBezierMesh;
  options.density = static_cast<Density>(density);
  options.name = "L";
  options.ratio = std::move(ratio);
  return options;
}

const std::string kTrailer = "  0\r\nSEQEND\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n";

std::string Header(int m, int n) {
  return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOLYLINE\r\n  8\r\nL\r\n 66\r\n1\r\n"
         " 70\r\n16\r\n 71\r\n" +
         std::to_string(m) + "\r\n 72\r\n" + std::to_string(n) + "\r\n 75\r\n8\r\n";
}

struct Vertex {
  std::string x, y, z;
};

// The vertices of a file, in order (checks the fixed lines of each on the way).
std::vector<Vertex> Vertices(const std::string& bytes) {
  const std::vector<std::string> lines = SplitLines(bytes);
  std::vector<Vertex> vertices;
  for (std::size_t i = 18; i + 12 <= lines.size() && lines[i + 1] == "VERTEX"; i += 12) {
    EXPECT_EQ(lines[i + 2], "  8");
    EXPECT_EQ(lines[i + 10], " 70");
    EXPECT_EQ(lines[i + 11], "64");
    vertices.push_back({lines[i + 5], lines[i + 7], lines[i + 9]});
  }
  return vertices;
}

// Run lengths of equal consecutive values.
template <typename Key>
std::vector<int> Runs(const std::vector<Vertex>& vertices, Key key) {
  std::vector<int> runs;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (i > 0 && key(vertices[i]) == key(vertices[i - 1])) {
      ++runs.back();
    } else {
      runs.push_back(1);
    }
  }
  return runs;
}

struct CountCase {
  const char* label;
  int rows, columns, density, m, n;
};

TEST(BezierMesh, CountsOfCompleteExports) {
  const CountCase kCases[] = {
      {"1x1 at 1/1", 1, 1, 0, 598, 598},
      {"1x1 at 1/2", 1, 1, 1, 298, 298},
      {"1x1 at 1/4", 1, 1, 2, 148, 148},
      {"2x3 at 1/2", 2, 3, 1, 598, 898},
  };
  for (const CountCase& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    TileSet tiles = MakeGrid(dir, c.rows, c.columns);
    WriterOutput out = RunWriter(tiles, BezierOptions(c.density));
    EXPECT_EQ(out.result.status, ExportStatus::kComplete);
    EXPECT_EQ(out.bytes.substr(0, Header(c.m, c.n).size()), Header(c.m, c.n));
    const long long vertices = static_cast<long long>(c.m) * c.n;
    EXPECT_EQ(CountOccurrences(out.bytes, "VERTEX\r\n"), vertices);
    EXPECT_EQ(CountLines(out.bytes), 24 + 12 * vertices);
    EXPECT_EQ(out.bytes.substr(out.bytes.size() - kTrailer.size()), kTrailer);
    // One pump per point per line copy: M x n; the bar reaches 200 x the tile count.
    EXPECT_EQ(out.host.pumps, static_cast<long long>(c.m) * (c.n + 2) / 3);
    EXPECT_EQ(out.host.position, 200 * c.rows * c.columns);
  }
}

TEST(BezierMesh, OneTileAtQuarterDensityHas262872Lines) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1);
  const std::string bytes = RunWriter(tiles, BezierOptions(2)).bytes;
  EXPECT_EQ(CountLines(bytes), 262872);
  // 50 sampled lines: copies 2, 48 times 3, 2 (each copy one vertex row of 148 vertices).
  std::vector<int> expected_rows(50, 3 * 148);
  expected_rows.front() = expected_rows.back() = 2 * 148;
  EXPECT_EQ(Runs(Vertices(bytes), [](const Vertex& v) { return v.y; }), expected_rows);
}

TEST(BezierMesh, OutermostPointsAndLinesTwiceAllOthersThreeTimesAlsoAtSeams) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 2, 2);
  const std::vector<Vertex> vertices = Vertices(RunWriter(tiles, BezierOptions(1)).bytes);
  ASSERT_EQ(vertices.size(), 598u * 598u);
  // Within the first vertex row, X runs: 2, then 3 for each inner point, then 2 (the tile
  // column seam between sampled points 99 and 100 is no exception).
  const std::vector<Vertex> first_row(vertices.begin(), vertices.begin() + 598);
  std::vector<int> expected_points(200, 3);
  expected_points.front() = expected_points.back() = 2;
  EXPECT_EQ(Runs(first_row, [](const Vertex& v) { return v.x; }), expected_points);
  EXPECT_EQ(first_row[0].x, "0.000000");
  EXPECT_EQ(first_row[2].x, "100000.000000");
  EXPECT_EQ(first_row[597].x, "19900000.000000");
  // Y runs (vertex rows of 598): 2 copies of the first line, 3 of every other (the last line of
  // the northern tile row and the first of the southern one included), 2 of the last.
  std::vector<int> expected_lines(200, 3 * 598);
  expected_lines.front() = expected_lines.back() = 2 * 598;
  EXPECT_EQ(Runs(vertices, [](const Vertex& v) { return v.y; }), expected_lines);
  EXPECT_EQ(vertices[0].y, "-0.000000");
  EXPECT_EQ(vertices.back().y, "-19900000.000000");
}

TEST(BezierMesh, RatioStretchesXOnly) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1);
  const std::vector<Vertex> stretched = Vertices(RunWriter(tiles, BezierOptions(0, "200")).bytes);
  EXPECT_EQ(stretched[2].x, "100000.000000");
  EXPECT_EQ(stretched[598 * 2].y, "-50000.000000");
}

TEST(BezierMesh, AbortAfterTheFirstPointKeepsTheDeclaredSize) {
  TempDir dir;
  TileSet tiles = MakeGrid(dir, 1, 1);
  WriterOutput complete = RunWriter(tiles, BezierOptions(2));
  WriterOutput out = RunWriter(tiles, BezierOptions(2), /*abort_at=*/1);
  EXPECT_EQ(out.result.status, ExportStatus::kAborted);
  const std::size_t header = Header(148, 148).size();
  const std::size_t vertex = complete.bytes.find("  0\r\nVERTEX", header + 1) - header;
  EXPECT_EQ(out.bytes, complete.bytes.substr(0, header + 2 * vertex) + kTrailer);
  EXPECT_EQ(out.host.deltas, std::vector<int>{4});
  EXPECT_EQ(out.host.events, (std::vector<std::string>{"busy(closed)", "flag=1", "idle(open)"}));
  EXPECT_FALSE(tiles.streams_open());
}

}  // namespace
}  // namespace tolven::testing
