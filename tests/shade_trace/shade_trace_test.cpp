// shade-trace run as a program on the sample tiles: its output format, counts, and the first and
// last points against X = base X + 50 (200 c + k) ratio and Z = base Z + 50 (200 r + l).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "options/conversion_options.h"
#include "tiles/row_line.h"
#include "tiles/tile_reader.h"
#include "tiles/tile_selection.h"

namespace tolven {
namespace {

struct TraceRun {
  int status = -1;
  std::vector<std::string> lines;  // standard output, split at '\n'
};

TraceRun Trace(const std::string& arguments) {
  const std::string command = std::string(SHADE_TRACE_PATH) + " " + arguments + " 2>/dev/null";
  TraceRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string output;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\n', at);
    run.lines.push_back(output.substr(at, end - at));
    at = end == std::string::npos ? output.size() : end + 1;
  }
  return run;
}

std::string Sample(const std::string& relative) {
  return std::string(TOLVEN_SOURCE_DIR) + "/samples/" + relative;
}

// Data line `line` of a tile file, read by the tile reading rules.
std::string DataLine(const std::string& path, int line) {
  int error = 0;
  auto reader = TileLineReader::Open(path, &error);
  EXPECT_NE(reader, nullptr) << path;
  std::string text;
  for (int i = 0; i <= line + 1; ++i) reader->ReadLine(text);  // the header, then lines 0..line
  return text;
}

std::string Fixed(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// "point X Y Z": X and Z never hold a space; Y is everything between them, possibly empty.
struct Point {
  std::string x, y, z;
};
bool ParsePoint(const std::string& line, Point* point) {
  if (line.rfind("point ", 0) != 0) return false;
  const std::size_t x_end = line.find(' ', 6);
  const std::size_t z_begin = line.rfind(' ');
  if (x_end == std::string::npos || z_begin <= x_end) return false;
  point->x = line.substr(6, x_end - 6);
  point->y = line.substr(x_end + 1, z_begin - x_end - 1);
  point->z = line.substr(z_begin + 1);
  return true;
}

struct Shape {
  std::vector<std::string> head;  // lines before the first "line"
  std::vector<std::vector<Point>> lines;
  std::vector<std::string> tail;  // lines after the last point
  bool well_formed = true;
};

Shape ShapeOf(const TraceRun& run) {
  Shape shape;
  for (const std::string& line : run.lines) {
    Point point;
    if (line == "line" && shape.tail.empty()) {
      shape.lines.emplace_back();
    } else if (ParsePoint(line, &point) && !shape.lines.empty() && shape.tail.empty()) {
      shape.lines.back().push_back(point);
    } else if (shape.lines.empty()) {
      shape.head.push_back(line);
    } else {
      shape.tail.push_back(line);
    }
  }
  return shape;
}

TEST(ShadeTrace, RidgeAtQuarterDensityFollowsTheFormulas) {
  const std::string dir = Sample("ridge-2x2/");
  const TraceRun run = Trace("--density 1/4 --ratio 150 " + dir + "533935.mem " + dir +
                             "533936.mem " + dir + "533945.mem " + dir + "533946.mem");
  ASSERT_EQ(run.status, 0);
  const Shape shape = ShapeOf(run);
  // The name is the north-western tile's map name up to its first full-width space.
  int error = 0;
  auto north_west = TileLineReader::Open(dir + "533945.mem", &error);
  std::string header;
  north_west->ReadLine(header);
  const std::string name = NameOptionFromMapName(MapNameOfHeader(header));
  EXPECT_EQ(shape.head, (std::vector<std::string>{"name " + name, "check 0"}));
  EXPECT_EQ(shape.tail, (std::vector<std::string>{"end"}));
  // 2 tile rows x 50 sampled lines, each of 2 tile columns x 50 points.
  ASSERT_EQ(shape.lines.size(), 100u);
  for (const auto& line : shape.lines) ASSERT_EQ(line.size(), 100u);

  const Point& first = shape.lines.front().front();
  EXPECT_EQ(first.x, "0.000000");
  EXPECT_EQ(first.z, "0.000000");
  EXPECT_EQ(first.y,
            ConvertElevationText(DataLineField(DataLine(dir + "533945.mem", 0), 0), "-9999"));
  // The last point: tile row 1, column 1 (533936), data line 196, value 196.
  const Point& last = shape.lines.back().back();
  EXPECT_EQ(last.x, Fixed(50.0 * (200 * 1 + 196) * 1.5));
  EXPECT_EQ(last.z, Fixed(50.0 * (200 * 1 + 196)));
  EXPECT_EQ(last.y,
            ConvertElevationText(DataLineField(DataLine(dir + "533936.mem", 196), 196), "-9999"));
  // The seam between the tile columns: one step of 300 after the western tile's last point.
  EXPECT_EQ(shape.lines[0][49].x, "14700.000000");
  EXPECT_EQ(shape.lines[0][50].x, "15000.000000");
  EXPECT_EQ(shape.lines[50][0].z, "10000.000000");
}

TEST(ShadeTrace, CoastAtFullDensityWithBaseAndSeaText) {
  const std::string tile = Sample("coast-1x1/503366.mem");
  const TraceRun run = Trace("--sea 0 --base-x -100 --base-z 500 --name PART " + tile);
  ASSERT_EQ(run.status, 0);
  const Shape shape = ShapeOf(run);
  EXPECT_EQ(shape.head, (std::vector<std::string>{"name PART", "check 0"}));
  EXPECT_EQ(shape.tail, (std::vector<std::string>{"end"}));
  ASSERT_EQ(shape.lines.size(), 200u);
  long long sea_fields = 0;
  long long sea_points = 0;
  for (int l = 0; l < 200; ++l) {
    const std::string data_line = DataLine(tile, l);
    const auto& line = shape.lines[l];
    ASSERT_EQ(line.size(), 200u);
    ASSERT_EQ(line.front().x, "-100.000000");
    ASSERT_EQ(line.back().x, "9850.000000");
    ASSERT_EQ(line.front().z, Fixed(500.0 + 50 * l));
    for (int k = 0; k < 200; ++k) {
      ASSERT_EQ(line[k].y, ConvertElevationText(DataLineField(data_line, k), "0"));
      if (DataLineField(data_line, k) == "-9999") ++sea_fields;
      if (line[k].y == "0") ++sea_points;
    }
  }
  EXPECT_GT(sea_fields, 0);  // the sample holds sea, so the sea text was exercised
  EXPECT_EQ(sea_points, sea_fields);
  EXPECT_EQ(shape.lines.back().front().z, "10450.000000");
}

TEST(ShadeTrace, RefusesBadUsageAndInvalidOptionsWithStatus2) {
  const std::string tile = Sample("coast-1x1/503366.mem");
  for (const std::string& arguments :
       {"--density 1/3 " + tile, std::string("--density 1/2"), "--base-x 1.5 " + tile,
        "--sea +5 " + tile, "--frobnicate 1 " + tile, "--base-z x " + Sample("none/1.mem")}) {
    const TraceRun run = Trace(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_TRUE(run.lines.empty()) << arguments;
  }
  EXPECT_EQ(Trace(Sample("no-such-dir/533945.mem")).status, 1);
}

}  // namespace
}  // namespace tolven
