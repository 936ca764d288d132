// The mesh writers over real tile files in a temp dir, placed by PROJ, written to memory and
// read back by small parsers of each format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/formats.h"
#include "dxf/dxf_lines.h"
#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/tile_grid_source.h"
#include "host/output_host.h"
#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/gltf/glb_writer.h"
#include "mesh/mesh_result.h"
#include "mesh/obj/obj_writer.h"
#include "mesh/row_pipeline.h"
#include "mesh/stl/stl_writer.h"
#include "mesh/terrain_rows.h"
#include "output/output_sink.h"
#include "output/output_stream.h"
#include "platform/vector_loops.h"
#include "support/temp_dir.h"
#include "support/tile_fixture.h"
#include "test_host.h"

namespace tolven::mesh {
namespace {

using testing::TempDir;

// Sea where the predicate holds, else a gentle slope of whole metres.
using SeaWhere = std::function<bool(int line, int k)>;
// A height in metres for point k of a tile's line.
using HeightAt = std::function<int(int line, int k)>;
// Uneven heights, so that each point's normal differs from its neighbours'.
int Bumps(int line, int k) { return 100 + (line * 7 + k * 13) % 37 * 3; }

// One grid, its placement and the rows every writer reads.
class Terrain {
 public:
  Terrain(const TempDir& dir, const std::vector<std::string>& codes, Density density, SeaAs sea_as,
          const SeaWhere& sea = nullptr, long long abort_at_pump = 0,
          const HeightAt& height = nullptr)
      : host_(abort_at_pump) {
    std::vector<std::string> paths;
    for (const std::string& code : codes) {
      paths.push_back(dir.Write(code + ".mem", testing::TileFileBytes(code, "x", [&](int l, int k) {
                                  if (sea && sea(l, k)) return std::string("-9999");
                                  return testing::ElevationField(height ? height(l, k)
                                                                        : 100 + l + k);
                                })));
    }
    grid::TileLayoutSelection selection = grid::SelectTileLayout(paths, false);
    EXPECT_TRUE(selection.accepted);
    source_ = std::make_unique<grid::TileGridSource>(std::move(selection.layout),
                                                     grid::TileGridOptions{.density = density});
    std::string error;
    georeference_ = geo::Georeference::Create(source_->geometry(), 0, &error);
    EXPECT_NE(georeference_, nullptr) << error;
    placement_.origin = geo::PlaneGrid::SouthWestCorner(*georeference_, source_->geometry());
    placement_.epsg_code = georeference_->epsg_code();
    placement_.crs_name = georeference_->crs_name();
    placement_.operation_name = georeference_->operation_name();
    placement_.sea = sea_as;
    plane_ =
        std::make_unique<geo::PlaneGrid>(*georeference_, source_->geometry(), placement_.origin);
    rows_ = std::make_unique<TerrainRows>(*source_, *plane_, sea_as, host_);
  }
  TerrainRows& rows() { return *rows_; }
  const Placement& placement() const { return placement_; }
  geo::PlaneGrid& plane() { return *plane_; }
  int height() const { return source_->geometry().rows; }
  long long progress() const { return host_.progress(); }
  int width() const { return source_->geometry().columns; }

 private:
  TestHost host_;
  std::unique_ptr<grid::TileGridSource> source_;
  std::unique_ptr<geo::Georeference> georeference_;
  std::unique_ptr<geo::PlaneGrid> plane_;
  std::unique_ptr<TerrainRows> rows_;
  Placement placement_;
};

// Sea in the north-western quarter of one tile (lines and fields below 100).
bool NorthWestSea(int line, int k) { return line < 100 && k < 100; }

// What the faces and vertices of a grid must be: a cell is a face when its four corners are not
// sea (with holes), a point a vertex when a face uses it.
struct Expected {
  std::uint64_t faces = 0, vertices = 0;
};
Expected Brute(int height, int width, int step, const SeaWhere& sea) {
  auto valid = [&](int r, int c) { return !(sea && sea(r * step % 200, c * step % 200)) || false; };
  auto face = [&](int r, int c) {
    return r >= 0 && c >= 0 && r + 1 < height && c + 1 < width && valid(r, c) && valid(r, c + 1) &&
           valid(r + 1, c) && valid(r + 1, c + 1);
  };
  Expected e;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      e.faces += face(r, c);
      e.vertices += face(r - 1, c - 1) || face(r - 1, c) || face(r, c - 1) || face(r, c);
    }
  }
  return e;
}

class MeshWritersTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Where the sea lies and what it becomes, for the tests of which points are vertices and faces.
struct SeaLayout {
  const char* name;
  SeaAs sea_as;
  SeaWhere sea;
};
const SeaLayout kSeaLayouts[] = {
    {"sea as value (no holes)", SeaAs::kValue, NorthWestSea},
    {"sea as hole", SeaAs::kHole, NorthWestSea},
    // A lone land point in the sea is no vertex: no face uses it.
    {"islet", SeaAs::kHole, [](int l, int k) { return !(l == 100 && k == 100) && l < 120; }},
};

TEST_F(MeshWritersTest, RowsNumberExactlyThePointsThatFacesUse) {
  for (const SeaLayout& c : kSeaLayouts) {
    Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, c.sea_as, c.sea);
    TerrainSurvey survey;
    ASSERT_TRUE(terrain.rows().Survey(&survey)) << c.name;
    const Expected e = Brute(50, 50, 4, c.sea_as == SeaAs::kHole ? c.sea : nullptr);
    EXPECT_EQ(survey.faces, e.faces) << c.name;
    EXPECT_EQ(survey.vertices, e.vertices) << c.name;
    // The numbering runs in row order without gaps, and only over valid points.
    std::uint32_t next = 0;
    while (terrain.rows().Next()) {
      const MeshRow& row = terrain.rows().current();
      for (int k = 0; k < 50; ++k) {
        if (!row.used[k]) continue;
        EXPECT_TRUE(row.valid[k]);
        EXPECT_EQ(row.index[k], next++);
      }
    }
    EXPECT_EQ(next, e.vertices) << c.name;
  }
}

// A binary STL's triangles as their twelve floats.
std::vector<std::array<float, 12>> ParseStl(const std::string& bytes) {
  std::vector<std::array<float, 12>> triangles;
  EXPECT_GE(bytes.size(), 84u);
  EXPECT_NE(bytes.substr(0, 5), "solid");
  std::uint32_t count = 0;
  std::memcpy(&count, bytes.data() + 80, 4);
  EXPECT_EQ(bytes.size(), 84 + 50ull * count);
  for (std::uint32_t i = 0; i < count && 84 + 50ull * (i + 1) <= bytes.size(); ++i) {
    std::array<float, 12> t;
    std::memcpy(t.data(), bytes.data() + 84 + 50ull * i, 48);
    triangles.push_back(t);
  }
  return triangles;
}

TEST_F(MeshWritersTest, StlCountsItsTrianglesAndFacesUp) {
  // With holes a survey counts the faces; without, the grid's size gives them.
  for (SeaAs sea_as : {SeaAs::kHole, SeaAs::kValue}) {
    Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, sea_as, NorthWestSea);
    MemorySink sink;
    ASSERT_EQ(WriteStl(sink, terrain.rows(), terrain.placement(), {}).status,
              MeshStatus::kComplete);
    const auto triangles = ParseStl(sink.bytes());
    EXPECT_EQ(triangles.size(),
              2 * Brute(50, 50, 4, sea_as == SeaAs::kHole ? NorthWestSea : nullptr).faces);
    for (const auto& t : triangles) {  // unit normals, facing up (also down the sea's cliffs)
      ASSERT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-5f);
      ASSERT_GT(t[2], 0.0f);
    }
  }
}

TEST_F(MeshWritersTest, StlSolidIsWatertightAndOutward) {
  Terrain terrain(dir_, {"533945", "533946"}, Density::kEveryFourth, SeaAs::kValue);
  MemorySink sink;
  ASSERT_EQ(WriteStl(sink, terrain.rows(), terrain.placement(), {.solid_base = 50.0}).status,
            MeshStatus::kComplete);
  const auto triangles = ParseStl(sink.bytes());
  const int h = 50, w = 100;
  EXPECT_EQ(triangles.size(), 2u * (h - 1) * (w - 1) + 3u * (2 * (h - 1) + 2 * (w - 1)));
  // Every directed edge once, and its reverse once: closed and consistently oriented.
  std::map<std::array<float, 6>, int> edges;
  float lowest = 1e9f;
  for (const auto& t : triangles) {
    for (int i = 0; i < 3; ++i) {
      const float* p = &t[3 + 3 * i];
      const float* q = &t[3 + 3 * ((i + 1) % 3)];
      ++edges[{p[0], p[1], p[2], q[0], q[1], q[2]}];
      lowest = std::min(lowest, p[2]);
    }
  }
  for (const auto& [edge, n] : edges) {
    ASSERT_EQ(n, 1);
    ASSERT_EQ(edges.count({edge[3], edge[4], edge[5], edge[0], edge[1], edge[2]}), 1u);
  }
  EXPECT_EQ(lowest, 100.0f - 50.0f);  // the lowest point is 100 m (line 0, field 0)
}

TEST_F(MeshWritersTest, StlSolidIsRefusedWithHoles) {
  Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kHole, NorthWestSea);
  MemorySink sink;
  const MeshResult result =
      WriteStl(sink, terrain.rows(), terrain.placement(), {.solid_base = 10.0});
  EXPECT_EQ(result.status, MeshStatus::kRefused);
  EXPECT_NE(result.message.text.find("--solid"), std::string::npos);
  EXPECT_TRUE(sink.bytes().empty());
}

TEST_F(MeshWritersTest, ObjSharesVerticesAndWritesItsOrigin) {
  Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kHole, NorthWestSea);
  MemorySink sink;
  ASSERT_EQ(WriteObj(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete);
  std::istringstream text(sink.bytes());
  std::string line;
  std::vector<std::array<double, 3>> vertices;
  std::uint64_t faces = 0;
  bool origin = false;
  while (std::getline(text, line)) {
    if (line.rfind("v ", 0) == 0) {
      std::array<double, 3> v;
      ASSERT_EQ(std::sscanf(line.c_str(), "v %lf %lf %lf", &v[0], &v[1], &v[2]), 3) << line;
      vertices.push_back(v);
    } else if (line.rfind("f ", 0) == 0) {
      unsigned long a, b, c;
      ASSERT_EQ(std::sscanf(line.c_str(), "f %lu %lu %lu", &a, &b, &c), 3) << line;
      for (unsigned long i : {a, b, c}) ASSERT_TRUE(i >= 1 && i <= vertices.size()) << line;
      // The corners of one cell (about 185 m by 225 m here): a vertex number counted wrong
      // points into another row, kilometres away.
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
        const auto& p = vertices[from - 1];
        const auto& q = vertices[to - 1];
        ASSERT_LT(std::hypot(p[0] - q[0], p[1] - q[1]), 400.0) << line;
      }
      ++faces;
    } else if (line.rfind("# origin ", 0) == 0) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "# origin %.3f %.3f",
                    terrain.placement().origin.east, terrain.placement().origin.north);
      EXPECT_EQ(line.substr(0, std::strlen(expected)), expected);
      origin = true;
    }
  }
  EXPECT_TRUE(origin);
  const Expected e = Brute(50, 50, 4, NorthWestSea);
  EXPECT_EQ(vertices.size(), e.vertices);
  EXPECT_EQ(faces, 2 * e.faces);
  // The last vertex is the south-eastern point: where PROJ puts it, to the millimetre.
  const geo::PlanePoint se = terrain.plane().Exact(49, 49);
  EXPECT_NEAR(vertices.back()[0], se.east, 0.0006);
  EXPECT_NEAR(vertices.back()[1], se.north, 0.0006);
  EXPECT_EQ(vertices.back()[2], 100 + 196 + 196);
}

// Where bufferView `view` of a .glb file's buffer starts in the file (the JSON's byteOffset of the
// view after the BIN chunk's header).
std::size_t GlbViewAt(const std::string& b, int view) {
  std::uint32_t json_length = 0;
  std::memcpy(&json_length, b.data() + 12, 4);
  const std::string json = b.substr(20, json_length);
  std::size_t at = json.find("\"bufferViews\":[");
  for (int k = 0; k <= view && at != std::string::npos; ++k) {
    at = json.find("\"byteOffset\":", at + 1);
  }
  EXPECT_NE(at, std::string::npos);
  return 28 + json_length + std::stoull(json.substr(at + 13));
}

TEST_F(MeshWritersTest, GlbLengthsAccessorsAndIndicesAgree) {
  Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kHole, NorthWestSea);
  MemorySink sink;
  ASSERT_EQ(WriteGlb(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete);
  const std::string& b = sink.bytes();
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  ASSERT_GE(b.size(), 28u);
  EXPECT_EQ(b.substr(0, 4), "glTF");
  EXPECT_EQ(u32(4), 2u);
  EXPECT_EQ(u32(8), b.size());
  const std::uint32_t json_length = u32(12);
  EXPECT_EQ(json_length % 4, 0u);
  EXPECT_EQ(b.substr(16, 4), "JSON");
  const std::string json = b.substr(20, json_length);
  const std::uint32_t bin_length = u32(20 + json_length);
  EXPECT_EQ(b.substr(24 + json_length, 4), std::string("BIN\0", 4));
  EXPECT_EQ(28 + json_length + bin_length, b.size());
  const Expected e = Brute(50, 50, 4, NorthWestSea);
  EXPECT_NE(json.find("\"count\":" + std::to_string(e.vertices) + ",\"type\":\"VEC3\",\"min\""),
            std::string::npos);
  EXPECT_NE(json.find("\"count\":" + std::to_string(6 * e.faces) + ",\"type\":\"SCALAR\""),
            std::string::npos);
  EXPECT_NE(json.find("\"origin\":["), std::string::npos);
  EXPECT_EQ(bin_length, 24 * e.vertices + 24 * e.faces);
  // With holes the vertices come first, the indices after them.
  const std::size_t positions = GlbViewAt(b, 0), indices = GlbViewAt(b, 1);
  EXPECT_EQ(positions, 28 + json_length);
  EXPECT_EQ(indices, positions + 24 * e.vertices);
  for (std::size_t i = 0; i < 6 * e.faces; ++i) ASSERT_LT(u32(indices + 4 * i), e.vertices);
  // Normals are unit length and point up (+y in glTF).
  for (std::size_t v = 0; v < e.vertices; ++v) {
    float n[3];
    std::memcpy(n, b.data() + positions + 24 * v + 12, 12);
    ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
    ASSERT_GT(n[1], 0.9f);
  }
}

// A glTF vertex is the OBJ's point of the same grid (x east, y up, z south: within a float's
// rounding of the millimetres) with the normal of its neighbours' slopes, every vertex of rows
// that are formatted several vertices at a time. The heights are uneven, so that each point's
// normal differs from its neighbours'.
TEST_F(MeshWritersTest, GlbVerticesAreTheObjPointsWithTheNormalsOfTheirSlopes) {
  const std::vector<std::string> codes = {"533945", "533946"};
  Terrain for_obj(dir_, codes, Density::kEveryFourth, SeaAs::kValue, nullptr, 0, Bumps);
  MemorySink obj;
  ASSERT_EQ(WriteObj(obj, for_obj.rows(), for_obj.placement()).status, MeshStatus::kComplete);
  Terrain for_glb(dir_, codes, Density::kEveryFourth, SeaAs::kValue, nullptr, 0, Bumps);
  MemorySink glb;
  ASSERT_EQ(WriteGlb(glb, for_glb.rows(), for_glb.placement()).status, MeshStatus::kComplete);
  std::istringstream text(obj.bytes());
  std::vector<std::array<double, 3>> points;
  for (std::string line; std::getline(text, line);) {
    std::array<double, 3> v;
    if (std::sscanf(line.c_str(), "v %lf %lf %lf", &v[0], &v[1], &v[2]) == 3) points.push_back(v);
  }
  const int width = for_glb.width(), height = for_glb.height();
  ASSERT_EQ(width, 100);
  ASSERT_EQ(points.size(), static_cast<std::size_t>(width) * height);
  const std::string& b = glb.bytes();
  const std::size_t positions = GlbViewAt(b, 0);
  ASSERT_LE(positions + 24 * points.size(), b.size());
  auto at = [&](int r, int c) { return points[static_cast<std::size_t>(r) * width + c]; };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      float v[6];
      std::memcpy(v, b.data() + positions + 24 * (static_cast<std::size_t>(r) * width + c), 24);
      const auto p = at(r, c);
      ASSERT_NEAR(v[0], p[0], 0.002) << r << " " << c;
      ASSERT_NEAR(v[1], p[2], 0.002) << r << " " << c;
      ASSERT_NEAR(v[2], -p[1], 0.002) << r << " " << c;
      if (r == 0 || c == 0 || r + 1 == height || c + 1 == width) continue;
      // Across the row (east) by north less south.
      const auto e = at(r, c + 1), w = at(r, c - 1), n = at(r - 1, c), s = at(r + 1, c);
      const double u[3] = {e[0] - w[0], e[1] - w[1], e[2] - w[2]};
      const double t[3] = {n[0] - s[0], n[1] - s[1], n[2] - s[2]};
      double normal[3] = {u[1] * t[2] - u[2] * t[1], u[2] * t[0] - u[0] * t[2],
                          u[0] * t[1] - u[1] * t[0]};
      const double length = std::hypot(normal[0], normal[1], normal[2]);
      for (double& k : normal) k /= length;
      ASSERT_NEAR(v[3], normal[0], 1e-4) << r << " " << c;
      ASSERT_NEAR(v[4], normal[2], 1e-4) << r << " " << c;
      ASSERT_NEAR(v[5], -normal[1], 1e-4) << r << " " << c;
    }
  }
}

// The groups of a DXF text as (code, value) pairs.
std::vector<std::pair<int, std::string>> Groups(const std::string& text) {
  std::vector<std::pair<int, std::string>> groups;
  std::size_t at = 0;
  auto line = [&] {
    const std::size_t end = text.find("\r\n", at);
    std::string value = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 2;
    return value;
  };
  while (at < text.size()) {
    const int code = std::stoi(line());
    groups.emplace_back(code, line());
  }
  return groups;
}

TEST_F(MeshWritersTest, DxfHeaderNamesCodePageUnitsAndExtents) {
  Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kValue);
  MemorySink sink;
  ASSERT_EQ(
      WriteMeshDxf(sink, terrain.rows(), terrain.placement(), {DxfMesh::kFaces, "\x96\x6b"}).status,
      MeshStatus::kComplete);
  const auto groups = Groups(sink.bytes());
  std::map<std::string, std::string> header;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i].first == 9) header[groups[i].second] = groups[i + 1].second;
  }
  EXPECT_EQ(header["$ACADVER"], "AC1009");
  EXPECT_EQ(header["$DWGCODEPAGE"], "ANSI_932");
  EXPECT_EQ(header["$INSUNITS"], "6");
  EXPECT_EQ(header["$EXTMIN"], "0.000");  // the origin is the south-western point
  int faces = 0;
  bool layer_declared = false;
  for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
    if (groups[i] == std::pair<int, std::string>{0, "3DFACE"}) {
      ++faces;
      EXPECT_EQ(groups[i + 1], (std::pair<int, std::string>{8, "\x96\x6b"}));
    }
    if (groups[i] == std::pair<int, std::string>{0, "LAYER"} &&
        groups[i + 1].second == "\x96\x6b") {
      layer_declared = true;
    }
  }
  EXPECT_EQ(faces, 49 * 49);
  EXPECT_TRUE(layer_declared);
  EXPECT_EQ(groups.back(), (std::pair<int, std::string>{0, "EOF"}));
}

TEST_F(MeshWritersTest, DxfMeshesAreSplitAtTheLimitsAndShareTheirSeams) {
  struct Case {
    DxfMesh mesh;
    std::vector<std::string> codes;
    // Expected (m, n) or (vertices, faces) of each POLYLINE.
    std::vector<std::pair<int, int>> entities;
  };
  const Case cases[] = {
      // 200 columns: bands of 163 rows (32,600 vertices), the second band from the seam row.
      {DxfMesh::kPolyface, {"533945"}, {{163 * 200, 162 * 199}, {38 * 200, 37 * 199}}},
      // 400 columns: pieces of 256 and 145 columns sharing column 255.
      {DxfMesh::kBezier, {"533945", "533946"}, {{200, 256}, {200, 145}}},
  };
  for (const Case& c : cases) {
    Terrain terrain(dir_, c.codes, Density::kEveryPoint, SeaAs::kValue);
    MemorySink sink;
    ASSERT_EQ(WriteMeshDxf(sink, terrain.rows(), terrain.placement(), {c.mesh, "t"}).status,
              MeshStatus::kComplete);
    const auto groups = Groups(sink.bytes());
    std::vector<std::pair<int, int>> entities;
    std::vector<std::vector<std::string>> first_vertex_x;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (groups[i] != std::pair<int, std::string>{0, "POLYLINE"}) continue;
      int m = 0, n = 0;
      for (std::size_t j = i + 1; groups[j].first != 0; ++j) {
        if (groups[j].first == 71) m = std::stoi(groups[j].second);
        if (groups[j].first == 72) n = std::stoi(groups[j].second);
      }
      entities.emplace_back(m, n);
    }
    EXPECT_EQ(entities, c.entities);
  }
}

TEST_F(MeshWritersTest, DxfLayerNamesKeepCp932AndLoseWhatDxfForbids) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"\x96\x6b\x94\xf6\x8d\xaa", "\x96\x6b\x94\xf6\x8d\xaa"},
                        Case{"a/b:c", "a_b_c"}, Case{"line\r\nbreak", "line__break"},
                        Case{"\x83\x5c", "\x83\x5c"},  // the trail byte 0x5c is no backslash
                        Case{"", "0"}}) {
    EXPECT_EQ(dxf::LayerName(c.in, dxf::LayerNameRule::kTableEntry), c.out);
  }
}

using Writer = std::function<MeshResult(OutputSink&, TerrainRows&, const Placement&)>;
// Every format of grid rows in the product's table, by its --format name; DXF as polyface meshes.
std::vector<std::pair<std::string, Writer>> TableWriters() {
  std::vector<std::pair<std::string, Writer>> writers;
  for (const convert::Format& format : convert::Formats()) {
    if (format.input != convert::InputShape::kGridRows) continue;
    convert::WriteOptions options;
    options.dxf_mesh = DxfMesh::kPolyface;
    options.layer = "t";
    writers.emplace_back(std::string(format.name),
                         [&format, options](OutputSink& s, TerrainRows& r, const Placement& p) {
                           return format.write_grid_rows(s, r, p, options);
                         });
  }
  return writers;
}
const std::vector<std::pair<std::string, Writer>> kWriters = TableWriters();

TEST(MeshWritersTable, HoldsEveryWriterOfGridRows) {
  std::vector<std::string> names;
  for (const auto& [name, write] : kWriters) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"dxf", "stl", "obj", "glb"}));
}

// The passes the table gives each format are those its writer makes: a complete export moves
// the progress bar by the grid's rows once a pass, with and without holes, into a file and a
// pipe, and for STL as a solid.
TEST_F(MeshWritersTest, EveryFormatMakesThePassesItsRowSays) {
  for (const convert::Format& format : convert::Formats()) {
    if (format.input != convert::InputShape::kGridRows) continue;
    for (const SeaAs sea_as : {SeaAs::kValue, SeaAs::kHole}) {
      for (const bool rewritable : {true, false}) {
        for (const bool solid : {false, true}) {
          if (solid && (format.name != "stl" || sea_as == SeaAs::kHole)) continue;
          Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, sea_as,
                          sea_as == SeaAs::kHole ? SeaWhere(NorthWestSea) : nullptr);
          MemorySink sink;
          sink.set_rewritable(rewritable);
          convert::WriteOptions options;
          if (solid) options.solid_base = 10.0;
          ASSERT_EQ(
              format.write_grid_rows(sink, terrain.rows(), terrain.placement(), options).status,
              MeshStatus::kComplete)
              << format.name;
          convert::PassFacts facts;
          facts.every_point = sea_as == SeaAs::kValue;
          EXPECT_EQ(terrain.progress(),
                    static_cast<long long>(format.passes(facts)) * terrain.height())
              << format.name << (sea_as == SeaAs::kHole ? " with holes" : "")
              << (rewritable ? " into a file" : " into a pipe") << (solid ? " as a solid" : "");
        }
      }
    }
  }
}

// Where the processor has AVX2, the loops built for it give every format the same bytes as
// the plain ones: an export is the same file on every machine (uneven heights, so that the
// normals differ from point to point).
TEST_F(MeshWritersTest, TheAvx2LoopsWriteTheSameBytesAsThePlainOnes) {
  if (!platform::HasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  for (const auto& [name, write] : kWriters) {
    std::string bytes[2];
    for (const bool avx2 : {true, false}) {
      platform::UseAvx2Loops(avx2);
      Terrain terrain(dir_, {"533945", "533946"}, Density::kEveryPoint, SeaAs::kValue, nullptr, 0,
                      Bumps);
      MemorySink sink;
      EXPECT_EQ(write(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete);
      bytes[avx2] = sink.bytes();
    }
    platform::UseAvx2Loops(true);
    EXPECT_FALSE(bytes[0].empty()) << name;
    EXPECT_TRUE(bytes[0] == bytes[1]) << name;
  }
  // The positions themselves, before any rounding to floats or millimetres (a grid of its own
  // for each: a grid keeps the rows it placed last).
  std::vector<double> positions[2];
  for (const bool avx2 : {true, false}) {
    platform::UseAvx2Loops(avx2);
    Terrain terrain(dir_, {"533945", "533946"}, Density::kEveryPoint, SeaAs::kValue);
    const auto columns = static_cast<std::size_t>(terrain.width());
    std::vector<double> x(columns), y(columns);
    for (int row = 0; row < terrain.height(); ++row) {
      ASSERT_TRUE(terrain.plane().Row(row, x, y));
      positions[avx2].insert(positions[avx2].end(), x.begin(), x.end());
      positions[avx2].insert(positions[avx2].end(), y.begin(), y.end());
    }
  }
  platform::UseAvx2Loops(true);
  ASSERT_EQ(positions[0].size(), positions[1].size());
  EXPECT_EQ(
      std::memcmp(positions[0].data(), positions[1].data(), positions[0].size() * sizeof(double)),
      0);
}

// Small grids are formatted on the calling thread, larger ones on workers: the tests below run
// each way (SetRowPipelineWorkers), and the default again when they end.
class PipelineWorkers {
 public:
  explicit PipelineWorkers(int workers) { SetRowPipelineWorkers(workers); }
  ~PipelineWorkers() { SetRowPipelineWorkers(-1); }
  PipelineWorkers(const PipelineWorkers&) = delete;
  PipelineWorkers& operator=(const PipelineWorkers&) = delete;
};
constexpr int kWorkerCounts[] = {0, 1, 3};

// Where the indices of a grid without holes go, for the tests (the default again at the end).
class GlbIndicesFirstUpTo {
 public:
  explicit GlbIndicesFirstUpTo(std::uint64_t bytes) { SetGlbIndicesFirstUpTo(bytes); }
  ~GlbIndicesFirstUpTo() { SetGlbIndicesFirstUpTo(std::uint64_t{24} << 20); }
  GlbIndicesFirstUpTo(const GlbIndicesFirstUpTo&) = delete;
  GlbIndicesFirstUpTo& operator=(const GlbIndicesFirstUpTo&) = delete;
};

// The two-tile grid written by write on the calling thread and on two workers, each time to a
// sink that can be written over and to one that cannot (a pipe): expects the same bytes all
// four ways and returns them.
std::string BytesWrittenEveryWay(const TempDir& dir, const char* name, SeaAs sea_as,
                                 const SeaWhere& sea, const Writer& write) {
  std::string first;
  for (const int workers : {0, 2}) {
    for (const bool rewritable : {true, false}) {
      PipelineWorkers shape(workers);
      Terrain terrain(dir, {"533945", "533946"}, Density::kEveryPoint, sea_as, sea);
      MemorySink sink;
      sink.set_rewritable(rewritable);
      const MeshStatus status = write(sink, terrain.rows(), terrain.placement()).status;
      EXPECT_EQ(status, MeshStatus::kComplete) << name;
      if (first.empty()) {
        first = sink.bytes();
      } else {
        EXPECT_TRUE(sink.bytes() == first)
            << name << " workers " << workers << " rewritable " << rewritable;
      }
    }
  }
  return first;
}

// Hands piece to out as a chunk of its own, taken from out's spares.
void AppendAsChunk(OutputStream& out, const std::string& piece) {
  Chunk chunk = out.TakeChunk(piece.size());
  char* p = chunk.Room(piece.size());
  std::memcpy(p, piece.data(), piece.size());
  chunk.Commit(p + piece.size());
  out.AppendChunk(std::move(chunk));
}

// Close writes everything handed over, in order, and ends the writing thread, even while
// chunks still wait for it; what follows (a header completed over its first bytes, a last
// append) is written by the calling thread, and a failed write makes Close say so. Written on
// the calling thread, every write but the first and those of Close ends where the file's length
// is a multiple of 128 KiB (the rest of each chunk goes with the next one).
TEST(OutputStream, CloseWritesEverythingAndTheCallingThreadWritesWhatFollows) {
  class EndsSink final : public MemorySink {
   public:
    bool Write(const char* data, std::size_t size) override {
      const bool written = MemorySink::Write(data, size);
      ends.push_back(bytes().size());
      return written;
    }
    bool WriteBoth(const char* first, std::size_t first_size, const char* second,
                   std::size_t second_size) override {
      const bool written =
          MemorySink::Write(first, first_size) && MemorySink::Write(second, second_size);
      ends.push_back(bytes().size());
      return written;
    }
    std::vector<std::size_t> ends;
  };
  for (const bool on_caller : {false, true}) {
    EndsSink sink;
    std::string expected;
    {
      OutputStream out(sink);
      out.WriteOnCaller(on_caller);
      out.Append("head");
      out.Drain();  // before chunks join the output
      expected = "head";
      for (int i = 0; i < 40; ++i) {
        const std::string piece(150000 + 997 * i, static_cast<char>('a' + i % 26));
        AppendAsChunk(out, piece);
        expected += piece;
      }
      ASSERT_TRUE(out.Flush());  // everything is written, the rest of the last chunk too
      EXPECT_EQ(sink.bytes().size(), expected.size()) << on_caller;
      if (on_caller) {
        ASSERT_GT(sink.ends.size(), 30u);
        for (std::size_t i = 1; i + 1 < sink.ends.size(); ++i) {
          EXPECT_EQ(sink.ends[i] % (128 << 10), 0u) << "write " << i << " ends at " << sink.ends[i];
        }
      }
      out.Append("tail");
      expected += "tail";
      ASSERT_TRUE(out.Close()) << on_caller;
      EXPECT_EQ(sink.bytes().size(), expected.size()) << on_caller;
      EXPECT_TRUE(out.Rewrite(0, "HEAD", 4));
      out.Append("end");
      EXPECT_TRUE(out.Flush());
      EXPECT_EQ(sink.bytes().size(), expected.size() + 3) << on_caller;
      EXPECT_TRUE(out.Close());  // a second Close changes nothing
    }
    expected.replace(0, 4, "HEAD");
    expected += "end";
    EXPECT_TRUE(sink.bytes() == expected) << on_caller << " (" << sink.bytes().size() << " bytes)";
  }

  MemorySink failing(100000);
  OutputStream out(failing);
  for (int i = 0; i < 8; ++i) out.Append(std::string(50000, 'x'));
  EXPECT_FALSE(out.Close());
  EXPECT_TRUE(out.failed());
}

// Whether address lies in a mapping of this process.
bool IsMapped(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  char line[512];
  bool mapped = false;
  while (!mapped && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long long begin = 0, end = 0;
    mapped = std::sscanf(line, "%llx-%llx", &begin, &end) == 2 && at >= begin && at < end;
  }
  std::fclose(maps);
  return mapped;
}

// Chunks that share a slab of large pages are written like any others, whether they are
// filled, grown past their share, kept as spares or handed on; the slab is given back with the
// last chunk that uses it, and not before.
TEST(OutputStream, ChunksSharingASlabAreWrittenInOrderAndTheSlabGoesWithTheLast) {
  std::vector<Chunk> chunks = SlabChunks(3, 700000, 3);
  ASSERT_EQ(chunks.size(), 3u);
  const char* slab = chunks[0].data.get();
  for (const Chunk& chunk : chunks) {
    EXPECT_GE(chunk.capacity, 700000u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(chunk.data.get()) % 4096, 0u);  // a page each
  }
  EXPECT_GE(chunks[1].data.get() - chunks[0].data.get(), 700000);
  // Two large pages are mapped for the three: they hold five, and give as many as are wanted.
  EXPECT_EQ(SlabChunks(3, 700000, 8).size(), 5u);
  EXPECT_EQ(SlabChunks(3, 700000, 4).size(), 4u);
  chunks[0] = {};
  chunks[1] = {};
  ASSERT_TRUE(IsMapped(slab));  // the third still uses it
  char* p = chunks[2].Room(chunks[2].capacity);
  std::memset(p, 'z', chunks[2].capacity);
  chunks[2].Commit(p + chunks[2].capacity);
  const std::string before(chunks[2].data.get(), chunks[2].size);
  chunks[2].Room(1);  // grows into memory of its own, with its bytes
  EXPECT_EQ(std::string(chunks[2].data.get(), chunks[2].size), before);
  EXPECT_FALSE(IsMapped(slab));

  // Prepared for a large run (megabytes of chunks in all), the spares come from a slab.
  MemorySink sink;
  std::string expected;
  {
    OutputStream out(sink);
    out.PrepareChunks(8, 900000);
    out.Drain();
    for (int i = 0; i < 30; ++i) {
      // The later pieces are larger than a chunk's share: the spare they find is given back
      // and they take memory of their own.
      const std::string piece(400000 + 37000 * i, static_cast<char>('a' + i % 26));
      AppendAsChunk(out, piece);
      expected += piece;
    }
    ASSERT_TRUE(out.Close());
  }
  EXPECT_TRUE(sink.bytes() == expected) << sink.bytes().size() << " bytes";
}

// Where the writer cannot count its output (OBJ, 3DFACE DXF), the file is told an estimate
// that grows with every block, always short of the size (so that no reserved blocks are given
// back) and in the end close to it (so that little is written without a reservation).
//
// The writing thread passes on the latest estimate before each write, so how many reach the
// sink depends on how the threads take turns. Formatted on the calling thread, every chunk is
// written as it is handed over and every estimate set before the next one reaches the sink: a
// fixed sequence. On workers the test holds for whatever arrives: at least one estimate, each
// later one larger, none above the size, the last within 2 % of it.
TEST_F(MeshWritersTest, TextOutputsEstimateTheirSizeFromBelowAndCloseIn) {
  class EstimateSink final : public MemorySink {
   public:
    void ExpectSize(std::uint64_t bytes) override { estimates.push_back(bytes); }
    std::vector<std::uint64_t> estimates;
  };
  const std::pair<const char*, Writer> writers[] = {
      {"obj", WriteObj}, {"dxf", [](OutputSink& s, TerrainRows& r, const Placement& p) {
                            return WriteMeshDxf(s, r, p, {DxfMesh::kFaces, "t"});
                          }}};
  for (const int workers : {0, 2}) {
    PipelineWorkers shape(workers);
    for (const auto& [name, write] : writers) {
      Terrain terrain(dir_, {"533935", "533936", "533945", "533946"}, Density::kEveryPoint,
                      SeaAs::kValue);
      EstimateSink sink;
      ASSERT_EQ(write(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete)
          << name;
      const std::uint64_t size = sink.bytes().size();
      const std::vector<std::uint64_t>& estimates = sink.estimates;
      // One block's estimate after another, on the calling thread; on workers, at least one.
      ASSERT_GT(estimates.size(), workers == 0 ? 10u : 0u) << name << " workers " << workers;
      EXPECT_TRUE(std::adjacent_find(estimates.begin(), estimates.end(), std::greater_equal<>()) ==
                  estimates.end())
          << name << " workers " << workers;
      EXPECT_LE(estimates.back(), size) << name << " workers " << workers;
      EXPECT_GT(estimates.back(), size - size / 50) << name << " workers " << workers;
    }
  }
}

TEST_F(MeshWritersTest, AFailedWriteIsReportedByEveryWriter) {
  for (const int workers : kWorkerCounts) {
    PipelineWorkers shape(workers);
    for (const auto& [name, write] : kWriters) {
      Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kValue);
      MemorySink sink(1000, "full");
      const MeshResult result = write(sink, terrain.rows(), terrain.placement());
      EXPECT_EQ(result.status, MeshStatus::kWriteFailed) << name << " workers " << workers;
      EXPECT_FALSE(result.message.empty()) << name;
    }
  }
}

TEST_F(MeshWritersTest, AbortStopsEveryWriterAndIsNeverComplete) {
  for (const int workers : kWorkerCounts) {
    PipelineWorkers shape(workers);
    for (const auto& [name, write] : kWriters) {
      for (long long pump : {1, 30, 50}) {  // 50 rows a pass: the last pump of the first pass
        Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kValue, nullptr, pump);
        MemorySink sink;
        EXPECT_EQ(write(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kAborted)
            << name << " pump " << pump << " workers " << workers;
      }
    }
  }
}

// The same bytes whether the rows are formatted on the calling thread or on any number of
// workers (which complete the rows themselves, in blocks, and queue the chunks in order).
TEST_F(MeshWritersTest, EveryWriterWritesTheSameBytesOnWorkersAsOnTheCallingThread) {
  std::vector<std::pair<std::string, Writer>> writers(std::begin(kWriters), std::end(kWriters));
  writers.emplace_back("dxf faces", [](OutputSink& s, TerrainRows& r, const Placement& p) {
    return WriteMeshDxf(s, r, p, {DxfMesh::kFaces, "t"});
  });
  writers.emplace_back("stl solid", [](OutputSink& s, TerrainRows& r, const Placement& p) {
    return WriteStl(s, r, p, {10.0});
  });
  for (const auto& [name, write] : writers) {
    for (const SeaAs sea_as : {SeaAs::kValue, SeaAs::kHole}) {
      if (name == "stl solid" && sea_as == SeaAs::kHole) continue;  // refused
      std::string first;
      for (const int workers : {0, 1, 2, 4}) {
        PipelineWorkers shape(workers);
        Terrain terrain(dir_, {"533945"}, Density::kEveryPoint, sea_as,
                        sea_as == SeaAs::kHole ? SeaWhere(NorthWestSea) : nullptr);
        MemorySink sink;
        ASSERT_EQ(write(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete)
            << name << " workers " << workers;
        if (workers == 0) {
          first = sink.bytes();
          EXPECT_GT(first.size(), 500000u) << name;
        } else {
          EXPECT_TRUE(sink.bytes() == first) << name << " workers " << workers;
        }
      }
    }
  }
}

// Where the rows are formatted on the calling thread, that thread writes them too (and the rest
// of the output after them); chunks formatted on workers are written by the output's one writing
// thread, never by the caller or by the workers themselves. (DXF's polyfaces and polygon meshes,
// formatted on the calling thread without a pipeline, keep the writing thread beside it.)
TEST_F(MeshWritersTest, InlineRowsAreWrittenByTheCallerAndWorkersChunksByOneWritingThread) {
  std::vector<std::pair<std::string, Writer>> writers;
  for (const auto& writer : kWriters) {
    if (writer.first != "dxf") writers.push_back(writer);  // polyfaces: see above
  }
  writers.emplace_back("dxf faces", [](OutputSink& s, TerrainRows& r, const Placement& p) {
    return WriteMeshDxf(s, r, p, {DxfMesh::kFaces, "t"});
  });
  class ThreadSink final : public MemorySink {
   public:
    bool Write(const char* data, std::size_t size) override {
      threads.insert(std::this_thread::get_id());
      return MemorySink::Write(data, size);
    }
    std::set<std::thread::id> threads;
  };
  for (const int workers : {0, 2}) {
    PipelineWorkers shape(workers);
    for (const auto& [name, write] : writers) {
      for (const SeaAs sea_as : {SeaAs::kValue, SeaAs::kHole}) {
        Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, sea_as, NorthWestSea);
        ThreadSink sink;
        ASSERT_EQ(write(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete)
            << name;
        ASSERT_EQ(sink.threads.size(), 1u) << name << " workers " << workers;
        EXPECT_EQ(*sink.threads.begin() == std::this_thread::get_id(), workers == 0)
            << name << " workers " << workers;
      }
    }
  }
}

// A grid without sea is the same surface whether sea would be a height or a hole, but the two
// take different paths: with sea as a height every point is a vertex, the rows are parsed on the
// workers and glTF's indices follow from the grid's size; with holes the rows are parsed and
// numbered as they are read. Apart from the placement text the outputs must be the same bytes.
TEST_F(MeshWritersTest, ALandOnlyGridIsWrittenAlikeWithSeaAsValueOrHole) {
  // Where the formats' own bytes begin, after their header that names the placement.
  const std::map<std::string, std::function<std::size_t(const std::string&)>> body = {
      {"stl", [](const std::string&) { return std::size_t{80}; }},
      {"obj", [](const std::string& b) { return b.find("\nv ") + 1; }},
      {"glb", [](const std::string& b) { return b.find(std::string("BIN\0", 4)); }},
      {"dxf", [](const std::string& b) { return b.find("\r\n  0\r\nSECTION"); }},
  };
  std::vector<std::pair<std::string, Writer>> writers(std::begin(kWriters), std::end(kWriters));
  writers.emplace_back("dxf", [](OutputSink& s, TerrainRows& r, const Placement& p) {
    return WriteMeshDxf(s, r, p, {DxfMesh::kFaces, "t"});  // the 3DFACEs of the row pipeline
  });
  for (const auto& [name, write] : writers) {
    std::string bytes[2];
    for (const SeaAs sea_as : {SeaAs::kValue, SeaAs::kHole}) {
      // 400 x 400 points: many blocks of rows, and glTF's indices in several pieces.
      Terrain terrain(dir_, {"533935", "533936", "533945", "533946"}, Density::kEveryPoint, sea_as);
      MemorySink sink;
      ASSERT_EQ(write(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete)
          << name;
      bytes[sea_as == SeaAs::kHole] = sink.bytes();
    }
    const std::size_t at[2] = {body.at(name)(bytes[0]), body.at(name)(bytes[1])};
    ASSERT_NE(at[0], std::string::npos) << name;
    ASSERT_NE(at[1], std::string::npos) << name;
    EXPECT_GT(bytes[0].size() - at[0], 1000000u) << name;
    EXPECT_TRUE(bytes[0].compare(at[0], std::string::npos, bytes[1], at[1]) == 0) << name;
  }
}

// glTF's position bounds: where every point is a vertex a file takes them over its header once
// the rows are written, and an output that cannot be written over (a pipe) has them surveyed
// first. The bytes must be the same either way, on workers or not, and the bounds those of the
// vertices written.
// A large grid's glTF, its indices after the vertices and made by the workers, is the same
// file whatever formats and writes it, as a small one is (GlbBounds... below).
TEST_F(MeshWritersTest, GlbOfALargeGridIsTheSameFileEveryWay) {
  GlbIndicesFirstUpTo limit(0);
  const std::string bytes =
      BytesWrittenEveryWay(dir_, "large glTF", SeaAs::kValue, NorthWestSea, WriteGlb);
  EXPECT_LT(GlbViewAt(bytes, 0), GlbViewAt(bytes, 1));
}

TEST_F(MeshWritersTest, GlbBoundsAreTheVerticesWhetherWrittenFirstOrOverTheHeader) {
  auto bounds = [](const std::string& b, const char* key, float out[3]) {
    std::uint32_t json_length;
    std::memcpy(&json_length, b.data() + 12, 4);
    const std::string json = b.substr(20, json_length);
    const std::size_t at = json.find(key);
    return at != std::string::npos && std::sscanf(json.c_str() + at + std::strlen(key),
                                                  "[%f,%f,%f]", &out[0], &out[1], &out[2]) == 3;
  };
  struct Case {
    const char* name;
    SeaAs sea_as;
    SeaWhere sea;
    float lowest;  // the lowest vertex's height
  };
  const Case cases[] = {
      {"land", SeaAs::kValue, nullptr, 100},
      {"sea as value", SeaAs::kValue, NorthWestSea, -999},  // the sea value
      {"sea as hole", SeaAs::kHole, NorthWestSea, 200},     // surveyed first either way
  };
  for (const Case& c : cases) {
    const std::string first = BytesWrittenEveryWay(dir_, c.name, c.sea_as, c.sea, WriteGlb);
    ASSERT_FALSE(first.empty()) << c.name;
    float min[3], max[3];
    ASSERT_TRUE(bounds(first, "\"min\":", min)) << c.name;
    ASSERT_TRUE(bounds(first, "\"max\":", max)) << c.name;
    const std::size_t vertices = first.find("\"count\":");
    const auto count = static_cast<std::size_t>(std::stoul(first.substr(vertices + 8)));
    const std::size_t positions = GlbViewAt(first, 0);
    float low[3], high[3];
    for (std::size_t v = 0; v < count; ++v) {
      float p[3];
      std::memcpy(p, first.data() + positions + 24 * v, 12);
      for (int k = 0; k < 3; ++k) {
        low[k] = v == 0 || p[k] < low[k] ? p[k] : low[k];
        high[k] = v == 0 || p[k] > high[k] ? p[k] : high[k];
      }
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(min[k], low[k]) << c.name << " axis " << k;
      EXPECT_EQ(max[k], high[k]) << c.name << " axis " << k;
    }
    EXPECT_EQ(min[1], c.lowest) << c.name;
  }
}

// The DXF extents' heights likewise: written over the header by a file, surveyed first for a
// pipe, the same bytes either way for every kind of mesh, and the heights of the faces written.
TEST_F(MeshWritersTest, DxfExtentsAreTheVerticesWhetherWrittenFirstOrOverTheHeader) {
  struct Case {
    const char* name;
    DxfMesh mesh;
    SeaAs sea_as;
    SeaWhere sea;
  };
  const Case cases[] = {
      {"faces, land", DxfMesh::kFaces, SeaAs::kValue, nullptr},
      {"faces, sea as value", DxfMesh::kFaces, SeaAs::kValue, NorthWestSea},
      {"faces, sea as hole", DxfMesh::kFaces, SeaAs::kHole, NorthWestSea},
      {"polyface", DxfMesh::kPolyface, SeaAs::kValue, NorthWestSea},
      {"bezier", DxfMesh::kBezier, SeaAs::kValue, NorthWestSea},
  };
  for (const Case& c : cases) {
    const std::string first = BytesWrittenEveryWay(
        dir_, c.name, c.sea_as, c.sea, [&c](OutputSink& s, TerrainRows& r, const Placement& p) {
          return WriteMeshDxf(s, r, p, {c.mesh, "t"});
        });
    if (c.mesh != DxfMesh::kFaces) continue;  // polyline entities carry heights of 0 too
    const auto groups = Groups(first);
    double extent[2] = {0, 0};  // the heights after $EXTMIN and $EXTMAX
    double low = 1e9, high = -1e9;
    bool entities = false;
    for (std::size_t i = 0; i + 1 < groups.size(); ++i) {
      const auto& [code, value] = groups[i];
      if (code == 9 && (value == "$EXTMIN" || value == "$EXTMAX")) {
        ASSERT_EQ(groups[i + 3].first, 30) << c.name;
        extent[value == "$EXTMAX"] = std::stod(groups[i + 3].second);
      }
      if (code == 2 && value == "ENTITIES") entities = true;
      if (entities && code >= 30 && code <= 33) {
        low = std::min(low, std::stod(value));
        high = std::max(high, std::stod(value));
      }
    }
    EXPECT_EQ(extent[0], low) << c.name;
    EXPECT_EQ(extent[1], high) << c.name;
  }
}

// glTF's indices, from the grid's size where every point is a vertex (before the vertices in a
// small grid, made by the writing thread; after them in a large one, made by the workers) and
// from a third pass where there are holes, against the cells and the row-order numbering of the
// points faces use.
TEST_F(MeshWritersTest, GlbIndicesAreTheFacesOfTheNumberedPoints) {
  struct Case {
    const SeaLayout& sea;
    bool large;  // laid out as a grid too large for its indices to go first
  };
  for (const Case& layout : {Case{kSeaLayouts[0], false}, Case{kSeaLayouts[0], true},
                             Case{kSeaLayouts[1], false}, Case{kSeaLayouts[2], false}}) {
    const SeaLayout& c = layout.sea;
    GlbIndicesFirstUpTo limit(layout.large ? 0 : std::uint64_t{24} << 20);
    Terrain terrain(dir_, {"533935", "533936", "533945", "533946"}, Density::kEveryPoint, c.sea_as,
                    c.sea);
    MemorySink sink;
    ASSERT_EQ(WriteGlb(sink, terrain.rows(), terrain.placement()).status, MeshStatus::kComplete)
        << c.name;
    const std::string& b = sink.bytes();
    // The expected numbering and triangles, by brute force over the 400 x 400 points.
    const int n = 400;
    auto valid = [&](int r, int col) {
      return c.sea_as == SeaAs::kValue || !c.sea(r % 200, col % 200);
    };
    auto face = [&](int r, int col) {
      return r >= 0 && col >= 0 && r + 1 < n && col + 1 < n && valid(r, col) && valid(r, col + 1) &&
             valid(r + 1, col) && valid(r + 1, col + 1);
    };
    std::vector<std::uint32_t> number(n * n, 0);
    std::uint32_t vertices = 0;
    for (int r = 0; r < n; ++r) {
      for (int col = 0; col < n; ++col) {
        if (face(r - 1, col - 1) || face(r - 1, col) || face(r, col - 1) || face(r, col)) {
          number[r * n + col] = vertices++;
        }
      }
    }
    std::vector<std::uint32_t> expected;
    for (int r = 1; r < n; ++r) {
      for (int col = 0; col + 1 < n; ++col) {
        if (!face(r - 1, col)) continue;
        const std::uint32_t sw = number[r * n + col], se = number[r * n + col + 1];
        const std::uint32_t nw = number[(r - 1) * n + col], ne = number[(r - 1) * n + col + 1];
        expected.insert(expected.end(), {sw, se, ne, sw, ne, nw});
      }
    }
    // Without holes the indices come first in the buffer (they follow from the grid's size),
    // with holes or in a large grid after the vertices; either way the two views fill it.
    std::uint32_t json_length = 0;
    std::memcpy(&json_length, b.data() + 12, 4);
    const std::size_t positions = GlbViewAt(b, 0), indices = GlbViewAt(b, 1);
    const bool holes = c.sea_as == SeaAs::kHole || layout.large;
    EXPECT_EQ(holes ? positions : indices, 28 + json_length) << c.name;
    EXPECT_EQ(holes ? indices : positions,
              28 + json_length + (holes ? 24ull * vertices : 4 * expected.size()))
        << c.name;
    ASSERT_EQ(b.size(), 28 + json_length + 24ull * vertices + 4 * expected.size()) << c.name;
    std::vector<std::uint32_t> written(expected.size());
    std::memcpy(written.data(), b.data() + indices, 4 * written.size());
    EXPECT_TRUE(written == expected) << c.name;
  }
}

TEST_F(MeshWritersTest, AnUnreadableTileIsASourceFailure) {
  Terrain terrain(dir_, {"533945"}, Density::kEveryFourth, SeaAs::kValue);
  std::filesystem::remove(dir_.path() / "533945.mem");
  MemorySink sink;
  const MeshResult result = WriteObj(sink, terrain.rows(), terrain.placement());
  EXPECT_EQ(result.status, MeshStatus::kSourceFailed);
  EXPECT_NE(result.message.path.find("533945.mem"), std::string::npos);
}

}  // namespace
}  // namespace tolven::mesh
