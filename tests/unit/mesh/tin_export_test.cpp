// Simplified surfaces (--max-error) as tolven-convert writes them: the bound checked at every grid
// point against the surface rebuilt from the written file, the same triangles in every format, a
// watertight simplified solid, LandXML's structure, and the refusals of bad bounds and budgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"

namespace tolven::testing {
namespace {

// kRidge ends in a slash, so a tile's file name is appended to it directly, while kCoast already
// names a whole file.
const std::string kRidge = std::string(TOLVEN_SOURCE_DIR) + "/samples/ridge-2x2/";
const std::string kCoast = std::string(TOLVEN_SOURCE_DIR) + "/samples/coast-1x1/503366.mem";

ProgramOutcome RunConvert(const std::vector<std::string>& arguments) {
  return RunProgram(TOLVEN_CONVERT_PATH, arguments);
}

std::vector<std::string> RidgeTiles() {
  return {kRidge + "533935.mem", kRidge + "533936.mem", kRidge + "533945.mem",
          kRidge + "533946.mem"};
}

// The zero defaults matter to ObjOrigin: a text without an origin comment gives (0, 0), and
// subtracting that leaves coordinates as they are.
struct Point {
  double x = 0, y = 0, z = 0;
};

// Triangles index points from zero whatever the source format counts from; the parsers below
// convert, so the area and height checks can treat all formats alike.
struct Surface {
  std::vector<Point> points;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// Reads just the "v" and "f" lines and skips the rest, comments included. Faces must be bare
// indices such as "f 1 2 3", since each field is read as a plain integer.
Surface ParseObj(const std::string& text) {
  Surface surface;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    if (kind == "v") {
      Point p;
      fields >> p.x >> p.y >> p.z;
      surface.points.push_back(p);
    } else if (kind == "f") {
      std::array<std::uint32_t, 3> t{};
      fields >> t[0] >> t[1] >> t[2];
      // OBJ counts vertices from 1, so "f 1 2 3" becomes {0, 1, 2}.
      for (auto& v : t) --v;
      surface.triangles.push_back(t);
    }
  }
  return surface;
}

// The origin an OBJ's comment names.
Point ObjOrigin(const std::string& text) {
  // The origin is needed to compare formats: the OBJ's coordinates are relative to it, while
  // LandXML's are absolute.
  std::smatch match;
  const std::regex origin("# origin (-?[0-9.]+) (-?[0-9.]+)");
  Point p;
  if (std::regex_search(text, match, origin)) {
    p.x = std::stod(match[1]);
    p.y = std::stod(match[2]);
  }
  return p;
}

// LandXML's points ("northing easting elevation", absolute) less the origin, as x east, y north.
Surface ParseLandXml(const std::string& text, const Point& origin, bool* ids_in_order) {
  // Faces name points by id, and the code turns an id into an index by subtracting 1 instead of
  // looking it up. That holds only if the ids run 1, 2, 3 and so on in file order, which is what
  // ids_in_order reports.
  Surface surface;
  *ids_in_order = true;
  const std::regex point("<P id=\"([0-9]+)\">([^<]*)</P>");
  std::size_t expected = 1;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), point);
       it != std::sregex_iterator(); ++it) {
    // The expected id advances on a mismatch too, so ids 1, 2, 2 clear the flag at the third
    // point, where 3 was due.
    if (std::stoul((*it)[1]) != expected++) *ids_in_order = false;
    std::istringstream fields((*it)[2].str());
    Point p;
    // Northing comes first in the text, so it is read into y. With the origin at x 150, y 40, the
    // text "100 200 5" becomes x 50, y 60, z 5.
    fields >> p.y >> p.x >> p.z;
    p.x -= origin.x;
    p.y -= origin.y;
    surface.points.push_back(p);
  }
  const std::regex face("<F>([0-9]+) ([0-9]+) ([0-9]+)</F>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), face); it != std::sregex_iterator();
       ++it) {
    surface.triangles.push_back({static_cast<std::uint32_t>(std::stoul((*it)[1]) - 1),
                                 static_cast<std::uint32_t>(std::stoul((*it)[2]) - 1),
                                 static_cast<std::uint32_t>(std::stoul((*it)[3]) - 1)});
  }
  return surface;
}

// Triangles of three corners each (STL, glTF expanded, DXF 3DFACE), vertices merged where equal.
Surface FromCorners(const std::vector<std::array<Point, 3>>& corners) {
  // Corners merge only when all three coordinates are exactly equal, with no tolerance. Points are
  // numbered in the order they first appear, so triangles that touch end up sharing indices, which
  // the watertight test depends on.
  Surface surface;
  std::map<std::array<double, 3>, std::uint32_t> index;
  for (const auto& triangle : corners) {
    std::array<std::uint32_t, 3> t{};
    for (int k = 0; k < 3; ++k) {
      const Point& p = triangle[static_cast<std::size_t>(k)];
      // The index offered is the current point count, the place the push below will fill if the
      // corner is new. For a corner seen before, try_emplace leaves the stored index alone and
      // fresh is false.
      const auto [at, fresh] =
          index.try_emplace({p.x, p.y, p.z}, static_cast<std::uint32_t>(surface.points.size()));
      if (fresh) surface.points.push_back(p);
      t[static_cast<std::size_t>(k)] = at->second;
    }
    surface.triangles.push_back(t);
  }
  return surface;
}

// Binary STL: an 80-byte header, a 32-bit triangle count, then 50-byte records from byte 84, so
// triangle 2 starts at byte 184. The fields are copied out with memcpy because records of 50 bytes
// don't keep floats aligned.
Surface ParseStl(const std::string& bytes) {
  std::vector<std::array<Point, 3>> corners;
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  for (std::uint32_t t = 0; t < count; ++t) {
    float record[12];
    std::memcpy(record, bytes.data() + 84 + 50 * static_cast<std::size_t>(t), sizeof record);
    std::array<Point, 3> triangle;
    // The first three floats of a record are the facet normal, so corner 0 starts at record[3],
    // corner 1 at record[6] and corner 2 at record[9].
    for (int k = 0; k < 3; ++k)
      triangle[static_cast<std::size_t>(k)] = {record[3 + 3 * k], record[4 + 3 * k],
                                               record[5 + 3 * k]};
    corners.push_back(triangle);
  }
  return FromCorners(corners);
}

// A GLB has a 12-byte header, then chunks that each start with a 4-byte length and a 4-byte type.
// The JSON text therefore begins at byte 20, and the binary data 8 bytes after the JSON ends.
Surface ParseGlb(const std::string& bytes) {
  std::uint32_t json_length = 0;
  std::memcpy(&json_length, bytes.data() + 12, 4);
  const std::string json = bytes.substr(20, json_length);
  std::smatch match;
  // Takes the first "count" in the JSON as the number of vertices, so the vertex accessor has to
  // come before the others.
  std::regex_search(json, match, std::regex("\"count\":([0-9]+)"));
  const std::size_t vertices = std::stoul(match[1]);
  // 5125 is glTF's code for unsigned 32-bit integers, which picks out the index accessor. The
  // pattern needs "count" to follow "componentType" directly.
  std::regex_search(json, match, std::regex("\"componentType\":5125,\"count\":([0-9]+)"));
  const std::size_t indices = std::stoul(match[1]);
  const char* bin = bytes.data() + 20 + json_length + 8;
  Surface surface;
  for (std::size_t v = 0; v < vertices; ++v) {
    float record[6];
    std::memcpy(record, bin + 24 * v, sizeof record);
    // glTF has y pointing up, so its (x, y, z) is turned back to x east, y north, z up: (3, 7, -5)
    // becomes (3, 5, 7). Without the minus sign the surface would be mirrored and its triangles
    // would face down.
    surface.points.push_back({record[0], -record[2], record[1]});
  }
  for (std::size_t i = 0; i < indices; i += 3) {
    std::array<std::uint32_t, 3> t{};
    // The indices follow straight after the vertices, which take 24 bytes each; three 4-byte
    // indices make one triangle.
    std::memcpy(t.data(), bin + 24 * vertices + 4 * i, 12);
    surface.triangles.push_back(t);
  }
  return surface;
}

// DXF is a run of line pairs, a group code and then its value. Code 0 starts a new entity, and
// values are kept only while the current entity is a 3DFACE.
Surface ParseDxfFaces(const std::string& text) {
  std::vector<std::array<Point, 3>> corners;
  std::istringstream in(text);
  std::string code, value;
  std::array<Point, 3>* face = nullptr;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    const int group = std::stoi(code);
    if (group == 0) {
      // The pointer goes into a vector that may move when it grows. That does no harm here,
      // because face is set again each time an element is added and the old pointer is not used
      // afterwards.
      face = value == "3DFACE" ? &corners.emplace_back() : nullptr;
      continue;
    }
    if (face == nullptr) continue;
    // The last digit of the code is the corner and the tens digit the axis: 10, 20, 30 are x, y, z
    // of corner 0, and 21 is y of corner 1. A 3DFACE's fourth corner (13, 23, 33) is dropped, as
    // are codes such as 8, whose axis is 0.
    const int corner = group % 10, axis = group / 10;
    if (corner > 2 || axis < 1 || axis > 3) continue;
    Point& p = (*face)[static_cast<std::size_t>(corner)];
    (axis == 1 ? p.x : axis == 2 ? p.y : p.z) = std::stod(value);
  }
  return FromCorners(corners);
}

// Area in plan, heights ignored: positive when the corners run counter-clockwise seen from above,
// zero for a vertical triangle. Corners (0,0), (1,0), (0,1) give 0.5, and swapping two of them
// gives -0.5.
double SignedArea(const Surface& s, const std::array<std::uint32_t, 3>& t) {
  const Point &a = s.points[t[0]], &b = s.points[t[1]], &c = s.points[t[2]];
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// The surface's height at (x, y): the triangle that holds the point best (barycentric
// coordinates, the smallest of them largest), through a grid of buckets.
class HeightLookup {
 public:
  // Files each triangle under every bucket its bounding box touches, so At has to search one
  // bucket only. The surface is held by reference and must outlive the lookup.
  explicit HeightLookup(const Surface& surface) : s_(surface) {
    low_x_ = low_y_ = 1e300;
    // The lowest x and y must be known before any triangle is filed, because bucket numbers are
    // counted from them.
    for (const Point& p : s_.points) {
      low_x_ = std::min(low_x_, p.x);
      low_y_ = std::min(low_y_, p.y);
    }
    for (std::uint32_t t = 0; t < s_.triangles.size(); ++t) {
      double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
      for (const std::uint32_t v : s_.triangles[t]) {
        x0 = std::min(x0, s_.points[v].x);
        x1 = std::max(x1, s_.points[v].x);
        y0 = std::min(y0, s_.points[v].y);
        y1 = std::max(y1, s_.points[v].y);
      }
      // The slack widens the box, so a point just past a triangle's edge still finds it when a
      // bucket border lies between them. A box from 0 to 199.5 above the low corner is filed in
      // buckets -1, 0 and 1.
      for (long bx = Cell(x0 - kSlack, low_x_); bx <= Cell(x1 + kSlack, low_x_); ++bx)
        for (long by = Cell(y0 - kSlack, low_y_); by <= Cell(y1 + kSlack, low_y_); ++by)
          buckets_[Key(bx, by)].push_back(t);
    }
  }
  // False when no triangle holds the point.
  bool At(double x, double y, double* z) const {
    // *z may be written even when the result is false, since a poor candidate still sets it;
    // callers must test the result first.
    const auto found = buckets_.find(Key(Cell(x, low_x_), Cell(y, low_y_)));
    if (found == buckets_.end()) return false;
    // Starting at -1 rejects triangles the point lies far outside of, yet lets a slightly negative
    // coordinate compete, which a point just past the border needs.
    double best = -1;
    for (const std::uint32_t t : found->second) {
      const Point &a = s_.points[s_.triangles[t][0]], &b = s_.points[s_.triangles[t][1]],
                  &c = s_.points[s_.triangles[t][2]];
      const double d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
      // d is twice the signed area in plan. A triangle seen edge-on has no single height at a
      // point, and dividing by it would give no usable coordinates.
      if (d == 0) continue;
      const double l0 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
      const double l1 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
      const double l2 = 1 - l0 - l1;
      // Inside a triangle all three coordinates are at least 0: the centroid scores 1/3, a point
      // on an edge 0, a point outside less than 0. On a shared edge the first triangle to reach
      // the best score is kept.
      const double worst = std::min({l0, l1, l2});
      if (worst > best) {
        best = worst;
        *z = l0 * a.z + l1 * b.z + l2 * c.z;
      }
    }
    // The limit is a share of the triangle's height, not a length: it allows a point 1% of the way
    // beyond an edge, measured against the distance from that edge to the opposite corner.
    return best > -0.01;  // a point a millimetre beyond a border chord
  }

 private:
  static constexpr double kBucket = 200, kSlack = 1.0;
  // Rounds down and not towards zero, so a value just below the low edge falls in bucket -1
  // instead of sharing bucket 0.
  static long Cell(double v, double low) {
    return static_cast<long>(std::floor((v - low) / kBucket));
  }
  // Packs both bucket numbers into one value, x above the low 32 bits. Bucket -1 is allowed, so y
  // is added rather than combined by bits.
  static std::int64_t Key(long x, long y) { return (static_cast<std::int64_t>(x) << 32) + y; }
  const Surface& s_;
  double low_x_, low_y_;
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> buckets_;
};

// The largest vertical distance of the full grid's points from the simplified surface; a point
// no triangle holds counts as infinitely far.
double LargestError(const Surface& full, const Surface& simplified) {
  // Both surfaces must use the same plan origin. The infinite result for an uncovered point makes
  // the callers' comparisons fail, so a crack can't pass as a small error.
  const HeightLookup lookup(simplified);
  double largest = 0;
  for (const Point& p : full.points) {
    double z = 0;
    if (!lookup.At(p.x, p.y, &z)) return INFINITY;
    largest = std::max(largest, std::fabs(z - p.z));
  }
  return largest;
}

// Sums plan areas without their sign, so a flipped triangle still counts as covered ground; facing
// is checked separately with SignedArea.
double Area(const Surface& s) {
  double area = 0;
  for (const auto& t : s.triangles) area += std::fabs(SignedArea(s, t));
  return area;
}

// Every point of a within tolerance of one of b, and as many distinct points in each.
bool SameVertices(const Surface& a, const Surface& b, double tolerance) {
  if (a.points.size() != b.points.size()) return false;
  std::unordered_map<std::int64_t, std::vector<Point>> cells;
  // Points are sorted into cells one unit wide, so that each lookup compares a few neighbours and
  // not the whole surface.
  auto key = [](double x, double y) {
    return (static_cast<std::int64_t>(std::floor(x)) << 32) +
           static_cast<std::int64_t>(std::floor(y));
  };
  for (const Point& p : b.points) cells[key(p.x, p.y)].push_back(p);
  for (const Point& p : a.points) {
    bool found = false;
    // The neighbouring cells are searched as well, because rounding can move a point over a cell
    // border: 9.9996 and 10.0001 lie in different cells. This covers tolerances up to 1.
    for (int dx = -1; dx <= 1 && !found; ++dx)
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        const auto cell = cells.find(key(p.x + dx, p.y + dy));
        if (cell == cells.end()) continue;
        for (const Point& q : cell->second)
          found = found || (std::fabs(p.x - q.x) <= tolerance &&
                            std::fabs(p.y - q.y) <= tolerance && std::fabs(p.z - q.z) <= tolerance);
      }
    if (!found) return false;
  }
  return true;
}

// The bound holds at every grid point of the full surface, rebuilt from the written OBJ and
// LandXML; holes stay holes (the simplified surface covers the full one's area exactly), and the
// tiles the grid was simplified in join without cracks (no grid point falls outside).
TEST(TinExport, TheBoundHoldsAtEveryGridPointOfTheWrittenFile) {
  TempDir dir;
  // Two tiles of hills at the corners of a 6 x 6 rectangle (1,440,000 points), the missing tiles
  // read as sea and left open: a grid large enough to be simplified in tiles across processors.
  auto hills = [](int line, int k) {
    // The heights run between 180 and 426 and are cut to whole numbers. The k % 7 term adds small
    // steps, so the hills aren't smooth and simplification has detail to weigh.
    return ElevationField(
        static_cast<int>(300 + 120 * std::sin(line / 9.0) * std::cos(k / 13.0) + k % 7));
  };
  const std::vector<std::string> far_apart = {
      dir.Write("503305.mem", TileFileBytes("503305", "a", hills)),
      dir.Write("503350.mem", TileFileBytes("503350", "b", hills))};
  // When a case sets a budget, "--max-triangles" must be its first option: the checks below look
  // at options[0] to tell whether the budget or the bound applies.
  struct Case {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<std::string> options;
    double bound;
  };
  const Case cases[] = {
      {"ridge, 1 m", RidgeTiles(), {}, 1.0},
      {"ridge, 5 m", RidgeTiles(), {}, 5.0},
      {"ridge, 0.3 m, exact heights", RidgeTiles(), {"--elevation", "exact"}, 0.3},
      {"coast with the sea left open, 2 m", {kCoast}, {"--sea-as", "hole"}, 2.0},
      {"ridge, 1 m, within a budget", RidgeTiles(), {"--max-triangles", "50000"}, 1.0},
      {"two tiles far apart, simplified in tiles",
       far_apart,
       {"--fill-missing", "--max-tiles", "36", "--sea-as", "hole"},
       1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string full = (dir.path() / "full.obj").string();
    // The format at index 1 and the path at index 4 are replaced by position further down, so
    // these five arguments must keep their places.
    std::vector<std::string> arguments = {"--format", "obj", "-q", "-o", full};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::vector<std::string> without_budget;
    // The full grid is written without --max-error, and a budget alone is refused, so the option
    // and its value are both left out. The extra ++i skips the value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (arguments[i] == "--max-triangles") {
        ++i;
        continue;
      }
      without_budget.push_back(arguments[i]);
    }
    without_budget.insert(without_budget.end(), c.inputs.begin(), c.inputs.end());
    ASSERT_EQ(RunConvert(without_budget).status, 0);
    const Surface grid = ParseObj(ReadFileBytes(full));

    const std::string obj = (dir.path() / "tin.obj").string();
    const std::string xml = (dir.path() / "tin.xml").string();
    std::vector<std::string> simplified = arguments;
    simplified[4] = obj;
    simplified.insert(simplified.end(), {"--max-error", std::to_string(c.bound)});
    simplified.insert(simplified.end(), c.inputs.begin(), c.inputs.end());
    const ProgramOutcome written = RunConvert(simplified);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string obj_text = ReadFileBytes(obj);
    const Surface tin = ParseObj(obj_text);
    EXPECT_LT(tin.points.size(), grid.points.size());
    // The largest error the summary and the file state is the one reached (a budget may stop
    // short of the bound, and says so). Millimetre text: the positions and heights are rounded,
    // the slopes carry that a little.
    std::smatch match;
    // This has to stop the test on failure, since the next line converts the matched number and
    // would throw on an empty match.
    ASSERT_TRUE(std::regex_search(obj_text, match, std::regex("largest error ([0-9.]+) m")));
    const double stated = std::stod(match[1]);
    EXPECT_NE(obj_text.find(c.options.empty() || c.options[0] != "--max-triangles"
                                ? "# simplified within"
                                : "# simplified to the budget"),
              std::string::npos);
    // Measured independently of the program: each grid point's height is compared with the surface
    // rebuilt from the file, and the result must agree with the stated error to 5 mm.
    const double reached = LargestError(grid, tin);
    EXPECT_NEAR(reached, stated, 0.005);
    if (c.options.empty() || c.options[0] != "--max-triangles") EXPECT_LE(reached, c.bound + 0.005);
    // Equal area shows that holes were neither filled nor widened. The allowance is relative: 1
    // square metre in a million.
    EXPECT_NEAR(Area(tin), Area(grid), Area(grid) * 1e-6);
    // Zero fails too, so this also rules out triangles that are degenerate in plan.
    for (const auto& t : tin.triangles) EXPECT_GT(SignedArea(tin, t), 0) << "facing down";

    simplified[1] = "landxml";
    simplified[4] = xml;
    ASSERT_EQ(RunConvert(simplified).status, 0);
    bool ids_in_order = false;
    // The OBJ's origin brings LandXML's absolute coordinates into the grid's frame; without it no
    // grid point would be found on the surface.
    const Surface land = ParseLandXml(ReadFileBytes(xml), ObjOrigin(obj_text), &ids_in_order);
    EXPECT_TRUE(ids_in_order);
    EXPECT_EQ(land.triangles.size(), tin.triangles.size());
    EXPECT_NEAR(LargestError(grid, land), stated, 0.005);
    for (const auto& t : land.triangles) EXPECT_GT(SignedArea(land, t), 0) << "facing down";
  }
}

// Surfaces with known answers: a plane is two triangles, whatever the bound; a single spike is a
// vertex of its own; a bound too small to leave out any point writes the full grid and says so.
TEST(TinExport, KnownSurfacesHaveTheirKnownTriangles) {
  TempDir dir;
  const std::string plane =
      dir.Write("533945.mem", TileFileBytes("533945", "plane", [](int line, int k) {
                  // The height rises by 1 per line and 2 per step of k, so it is exactly linear.
                  // Four corners reproduce it with no error, hence 4 points, 2 triangles and
                  // "largest error 0 m".
                  return ElevationField(100 + line + 2 * k);
                }));
  const std::string obj = (dir.path() / "plane.obj").string();
  const ProgramOutcome flat =
      RunConvert({"--format", "obj", "--max-error", "0.5", "-o", obj, plane});
  ASSERT_EQ(flat.status, 0) << flat.err;
  const Surface two = ParseObj(ReadFileBytes(obj));
  EXPECT_EQ(two.points.size(), 4u);
  EXPECT_EQ(two.triangles.size(), 2u);
  EXPECT_NE(flat.err.find("4 points, 2 triangles"), std::string::npos) << flat.err;
  EXPECT_NE(flat.err.find("largest error 0 m"), std::string::npos) << flat.err;

  const std::string spike =
      dir.Write("533946.mem", TileFileBytes("533946", "spike", [](int line, int k) {
                  // One point stands 800 above flat ground, far over the bound of 1, so it has to
                  // survive, and exactly one vertex may have its height.
                  return ElevationField(line == 60 && k == 90 ? 900 : 100);
                }));
  ASSERT_EQ(RunConvert({"--format", "obj", "--max-error", "1", "-o", obj, spike}).status, 0);
  const Surface peak = ParseObj(ReadFileBytes(obj));
  EXPECT_EQ(std::count_if(peak.points.begin(), peak.points.end(),
                          [](const Point& p) { return p.z == 900; }),
            1);
  const std::string full = (dir.path() / "full.obj").string();
  ASSERT_EQ(RunConvert({"--format", "obj", "-o", full, spike}).status, 0);
  EXPECT_LE(LargestError(ParseObj(ReadFileBytes(full)), peak), 1.0);

  // A checkerboard of heights: every point is a peak or a pit, none can be left out.
  const std::string rough =
      dir.Write("533955.mem", TileFileBytes("533955", "rough", [](int line, int k) {
                  // Heights alternate between 0 and 10, so a dropped point would miss by far more
                  // than the 0.001 bound. The full grid of 200 x 200 is 40,000 points and 199 x
                  // 199 x 2 = 79,202 triangles.
                  return ElevationField((line + k) % 2 * 10);
                }));
  const ProgramOutcome every =
      RunConvert({"--format", "obj", "--max-error", "0.001", "-o", obj, rough});
  ASSERT_EQ(every.status, 0) << every.err;
  EXPECT_NE(every.err.find("40,000 points, 79,202 triangles"), std::string::npos) << every.err;
  EXPECT_NE(every.err.find("no point be left out"), std::string::npos) << every.err;
}

// Every format writes the same simplified surface: the same points (to the precision each holds:
// millimetre text, 32-bit floats) and as many triangles.
TEST(TinExport, EveryFormatWritesTheSameSimplifiedTriangles) {
  TempDir dir;
  // Converts the same tiles with the same bound and returns the written bytes. The status is
  // checked with EXPECT because gtest's ASSERT macros can't be used in a function that returns a
  // value.
  auto write = [&](const char* format, const char* name, std::vector<std::string> more = {}) {
    const std::string path = (dir.path() / name).string();
    std::vector<std::string> arguments = {"--format", format, "--max-error", "2", "-o", path};
    arguments.insert(arguments.end(), more.begin(), more.end());
    for (const std::string& tile : RidgeTiles()) arguments.push_back(tile);
    const ProgramOutcome outcome = RunConvert(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return ReadFileBytes(path);
  };
  const std::string obj_text = write("obj", "t.obj");
  const Surface obj = ParseObj(obj_text);
  bool ids_in_order = false;
  // The files are written while this table is being built, so t.stl and t.glb exist by the time
  // they are read again below. Two texts rounded to a millimetre can differ by 0.001, which 0.0015
  // allows for; the 32-bit float formats get 0.01.
  const struct {
    const char* name;
    Surface surface;
    double tolerance;
  } others[] = {
      {"landxml", ParseLandXml(write("landxml", "t.xml"), ObjOrigin(obj_text), &ids_in_order),
       0.0015},
      {"dxf 3dface", ParseDxfFaces(write("dxf", "t.dxf")), 0.0015},
      {"stl", ParseStl(write("stl", "t.stl")), 0.01},
      {"glb", ParseGlb(write("glb", "t.glb")), 0.01},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.name);
    EXPECT_EQ(other.surface.triangles.size(), obj.triangles.size());
    EXPECT_TRUE(SameVertices(obj, other.surface, other.tolerance));
    for (const auto& t : other.surface.triangles) ASSERT_GT(SignedArea(other.surface, t), 0);
  }
  const std::string polyface = write("dxf", "p.dxf", {"--mesh", "polyface"});
  EXPECT_NE(polyface.find("POLYLINE"), std::string::npos);
  EXPECT_NE(polyface.find("tolven-convert TIN: simplified within 2 m"), std::string::npos);
  const std::string glb = ReadFileBytes(dir.path() / "t.glb");
  EXPECT_NE(glb.find("\"max_error_bound\":2"), std::string::npos);
  // 39 is the length of the expected text, which sits at the start of STL's 80-byte header.
  EXPECT_EQ(ReadFileBytes(dir.path() / "t.stl").substr(0, 39),
            "tolven-convert TIN: simplified within 2");
}

// A simplified solid is watertight: every edge is shared by exactly two triangles, once in each
// direction (one orientation throughout), walls and base following the simplified boundary.
TEST(TinExport, ASimplifiedSolidIsWatertight) {
  TempDir dir;
  const std::string stl = (dir.path() / "solid.stl").string();
  std::vector<std::string> arguments = {"--format", "stl", "--max-error", "3",
                                        "--solid",  "50",  "-o",          stl};
  for (const std::string& tile : RidgeTiles()) arguments.push_back(tile);
  ASSERT_EQ(RunConvert(arguments).status, 0);
  const Surface solid = ParseStl(ReadFileBytes(stl));
  // Counts directed edges, so {0, 1} and {1, 0} are separate keys. This works because ParseStl
  // gives equal corners one index.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (const auto& t : solid.triangles)
    for (int k = 0; k < 3; ++k) ++edges[{t[static_cast<std::size_t>(k)], t[(k + 1) % 3]}];
  std::size_t bad = 0;
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    // Triangle {0, 1, 2} holds edge 0-1, so its neighbour must hold 1-0. A flipped neighbour would
    // make 0-1 count twice, and a gap would leave 1-0 missing; both are counted as bad.
    if (count != 1 || back == edges.end() || back->second != 1) ++bad;
  }
  EXPECT_EQ(bad, 0u);
  // A file with no triangles would have no bad edges either, so the size is checked as well.
  EXPECT_GT(solid.triangles.size(), 1000u);
}

// LandXML: well formed (Python's parser reads it), in the LandXML 1.2 namespace, with the
// coordinate system as Japan's civil CAD reads it.
TEST(TinExport, LandXmlIsWellFormedAndNamesItsCoordinateSystem) {
  TempDir dir;
  const std::string xml = (dir.path() / "coast.xml").string();
  // No --max-error is given, so the file holds the whole grid and must say so. EPSG:6672 is zone 4
  // of Japan's plane rectangular system on JGD2011, which the expected attributes spell out.
  ASSERT_EQ(RunConvert({"--format", "landxml", "--crs", "EPSG:6672", "-o", xml, kCoast}).status, 0);
  const std::string text = ReadFileBytes(xml);
  for (const char* part : {"xmlns=\"http://www.landxml.org/schema/LandXML-1.2\"", "version=\"1.2\"",
                           "<Definition surfType=\"TIN\"", "linearUnit=\"meter\"",
                           "epsgCode=\"6672\"", "horizontalDatum=\"JGD2011\"",
                           "verticalDatum=\"T.P\"", "horizontalCoordinateSystemName=\"4(X,Y)\"",
                           "<P id=\"1\">", "the full grid's triangulation"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  // Needs Python 3 at this path. ElementTree puts the namespace in front of each tag name, so the
  // search finds the elements only if the file declares exactly that namespace; the counts are
  // those of a full 200 x 200 grid.
  const ProgramOutcome parsed = RunProgram(
      "/usr/bin/python3", {"-c",
                           "import sys, xml.etree.ElementTree as E\n"
                           "r = E.parse(sys.argv[1]).getroot()\n"
                           "n = '{http://www.landxml.org/schema/LandXML-1.2}'\n"
                           "d = r.find(n + 'Surfaces/' + n + 'Surface/' + n + 'Definition')\n"
                           "print(len(d.find(n + 'Pnts')), len(d.find(n + 'Faces')))\n",
                           xml});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "40000 79202\n");
}

// Each case must exit with status 2, name its cause on the error stream and leave no output file.
// All cases share one output path, so a file left by one would show up in the next.
TEST(TinExport, BadBoundsAndBudgetsAreRefused) {
  TempDir dir;
  const std::string out = (dir.path() / "t.obj").string();
  // 36 tiles of 200 x 200 points, 34 of them missing and read as sea: 1,440,000 points.
  const std::string north_west =
      dir.Write("503305.mem",
                TileFileBytes("503305", "a", [](int, int k) { return ElevationField(10 + k); }));
  const std::string south_east =
      dir.Write("503350.mem",
                TileFileBytes("503350", "b", [](int, int k) { return ElevationField(10 + k); }));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The budgets of 1 triangle and 3 points are each one below what a plain rectangle needs, 2
  // triangles and 4 points.
  const Case cases[] = {
      {{"--max-error", "0"}, "--max-error needs the largest vertical error in metres"},
      {{"--max-error", "-1"}, "--max-error needs the largest vertical error in metres"},
      {{"--max-error", "inf"}, "--max-error needs the largest vertical error in metres"},
      {{"--max-error", "nan"}, "--max-error needs the largest vertical error in metres"},
      {{"--max-error", "1m"}, "--max-error needs the largest vertical error in metres"},
      {{"--max-error", "0x1"}, "--max-error needs the largest vertical error in metres"},
      {{"--max-error", ""}, "--max-error needs the largest vertical error in metres"},
      {{"--max-triangles", "100"}, "give the bound with --max-error METRES too"},
      {{"--max-error", "1", "--max-triangles", "0"}, "--max-triangles must be a whole number"},
      {{"--max-error", "1", "--max-points", "2.5"}, "--max-points must be a whole number"},
      {{"--max-error", "1", "--max-triangles", "1"}, "2"},
      {{"--max-error", "1", "--max-points", "3"}, "4"},
      {{"--max-error", "1", "--mesh", "bezier"}, "--mesh applies to --format dxf only"},
      {{"--format", "dxf", "--max-error", "1", "--mesh", "bezier"},
       "cannot hold a simplified surface"},
      {{"--format", "landxml", "--fill-missing", "--max-tiles", "36", north_west, south_east},
       "1,440,000 points, more than 1,000,000: simplify it with --max-error"},
  };
  for (const Case& c : cases) {
    // Cases that test another format add their own --format after this one and rely on the later
    // value taking effect.
    std::vector<std::string> arguments = {"--format", "obj"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"-o", out});
    // The case that ends with south_east brings its own two tiles; the others get the coast tile,
    // so they aren't refused merely for having no input.
    if (c.arguments.back() != south_east) arguments.push_back(kCoast);
    const ProgramOutcome outcome = RunConvert(arguments);
    EXPECT_EQ(outcome.status, 2) << c.message << ": " << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

}  // namespace
}  // namespace tolven::testing
