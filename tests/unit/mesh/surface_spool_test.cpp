// A surface simplified in tiles and set aside in temporary files as the tiles come: what it holds
// in memory does not grow with the grid's rows, every writer writes from it the bytes it writes
// from the surface held in memory, and its files are gone however the run ends.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geo/georeference.h"
#include "geo/plane_grid.h"
#include "grid/elevation_grid.h"
#include "host/output_host.h"
#include "mesh/tin/tin_writers.h"
#include "mesh/tin/triangle_mesh.h"
#include "output/output_sink.h"
#include "support/temp_dir.h"
#include "test_host.h"

namespace tolven::mesh {
namespace {

using testing::TempDir;

// Rolling hills with a little roughness, and a round hole without data; fails at a row if told.
class HillsSource : public grid::ElevationGridSource {
 public:
  HillsSource(int rows, int columns, int fail_at_row = -1) : fail_at_(fail_at_row) {
    geometry_.rows = rows;
    geometry_.columns = columns;
    geometry_.north_lat = 36.0;
    geometry_.west_lon = 139.0;
    geometry_.lat_step = 0.2 / 3600;
    geometry_.lon_step = 0.3 / 3600;
    geometry_.datum = grid::Datum::kJgd2011;
  }
  const grid::GridGeometry& geometry() const override { return geometry_; }
  bool ReadRow(std::span<double> heights, std::span<grid::PointKind> kinds) override {
    if (row_ == geometry_.rows) return false;
    if (row_ == fail_at_) {
      failure_ = {"the hills end here", {}, {}};
      return false;
    }
    for (int c = 0; c < geometry_.columns; ++c) {
      const auto i = static_cast<std::size_t>(c);
      heights[i] = 300 + 40 * std::sin(row_ / 23.0) * std::cos(c / 17.0) + (row_ * 7 + c * 3) % 5;
      const int dr = row_ % 400 - 200, dc = c - geometry_.columns / 2;
      kinds[i] = dr * dr + dc * dc < 60 * 60 ? grid::PointKind::kNoData : grid::PointKind::kLand;
    }
    ++row_;
    return true;
  }
  UserMessage Failure() const override { return failure_; }

 private:
  grid::GridGeometry geometry_;
  int row_ = 0;
  int fail_at_;
  UserMessage failure_;
};

// The grid placed and built into a surface.
struct Built {
  MeshResult result;
  TriangleMesh mesh;
  Placement placement;
};

std::unique_ptr<Built> Build(grid::ElevationGridSource& source, const TinSettings& settings,
                             long long abort_at_pump = 0) {
  auto built = std::make_unique<Built>();
  std::string error;
  const auto georeference = geo::Georeference::Create(source.geometry(), 0, &error);
  EXPECT_NE(georeference, nullptr) << error;
  built->placement.origin = geo::PlaneGrid::SouthWestCorner(*georeference, source.geometry());
  built->placement.epsg_code = georeference->epsg_code();
  built->placement.crs_name = georeference->crs_name();
  geo::PlaneGrid plane(*georeference, source.geometry(), built->placement.origin);
  TestHost host(abort_at_pump);
  TerrainRows rows(source, plane, SeaAs::kValue, host);
  built->result = BuildTriangleMesh(rows, host, settings, &built->mesh);
  return built;
}

TinSettings Tiled(double bound, const std::filesystem::path& folder, bool spool = true) {
  TinSettings settings;
  settings.max_error = bound;
  settings.whole_up_to = 0;  // in tiles, however small the grid
  settings.threads = 4;
  settings.spool = spool;
  settings.spool_folder = folder;
  return settings;
}

// The vertices and triangles held at once stay those of the bands in flight: ten times the rows,
// as many held (both grids wide enough for tiles of the same size, 128 points; the triangles
// held until the tiles below have come, as for a solid).
TEST(SurfaceSpool, HoldsTheBandsInFlightNotTheGrid) {
  TempDir dir;
  HillsSource short_grid(2000, 390), long_grid(20000, 390);
  TinSettings settings = Tiled(1.0, dir.path());
  settings.boundary_edges = true;
  const auto small = Build(short_grid, settings);
  const auto large = Build(long_grid, settings);
  ASSERT_EQ(small->result.status, MeshStatus::kComplete);
  ASSERT_EQ(large->result.status, MeshStatus::kComplete);
  ASSERT_TRUE(small->mesh.spool && large->mesh.spool);
  const SurfaceSpool& s = *small->mesh.spool;
  const SurfaceSpool& l = *large->mesh.spool;
  EXPECT_GT(l.vertices(), 9 * s.vertices());
  EXPECT_GT(l.triangles(), 9 * s.triangles());
  EXPECT_LT(s.peak_held_vertices(), s.vertices() / 4);
  EXPECT_LT(s.peak_held_triangles(), s.triangles() / 4);
  EXPECT_LE(l.peak_held_vertices(), s.peak_held_vertices() + s.peak_held_vertices() / 10);
  EXPECT_LE(l.peak_held_triangles(), s.peak_held_triangles() + s.peak_held_triangles() / 10);
}

// Every writer writes the same bytes from the files as from the surface held in memory: the
// vertices numbered alike, shared across the tiles' borders, the triangles in the same order, the
// normals summed in the same order; enough vertices that polyface meshes are split; and a solid's
// STL.
TEST(SurfaceSpool, WritersWriteTheSameBytesAsFromMemory) {
  TempDir dir;
  HillsSource spooled_grid(700, 300), held_grid(700, 300);
  const auto spooled = Build(spooled_grid, Tiled(0.3, dir.path()));
  const auto held = Build(held_grid, Tiled(0.3, dir.path(), false));
  ASSERT_EQ(spooled->result.status, MeshStatus::kComplete);
  ASSERT_EQ(held->result.status, MeshStatus::kComplete);
  ASSERT_TRUE(spooled->mesh.spool);
  ASSERT_FALSE(held->mesh.spool);
  EXPECT_GT(spooled->mesh.vertex_count(), 2u * kPolyfaceMaxVertices);
  EXPECT_EQ(spooled->mesh.vertex_count(), held->mesh.x.size());
  EXPECT_EQ(spooled->mesh.triangle_count(), held->mesh.triangles.size());
  using Writer = std::function<MeshResult(OutputSink&, const TriangleMesh&, const Placement&)>;
  const struct {
    const char* name;
    Writer write;
  } writers[] = {
      {"stl", WriteStlTin},
      {"obj", WriteObjTin},
      {"glb", WriteGlbTin},
      {"landxml", [](OutputSink& s, const TriangleMesh& m,
                     const Placement& p) { return WriteLandXml(s, m, p, "hills"); }},
      {"dxf faces",
       [](OutputSink& s, const TriangleMesh& m, const Placement& p) {
         return WriteDxfTin(s, m, p, {DxfMesh::kFaces, "TIN"});
       }},
      {"dxf polyface",
       [](OutputSink& s, const TriangleMesh& m, const Placement& p) {
         return WriteDxfTin(s, m, p, {DxfMesh::kPolyface, "TIN"});
       }},
  };
  // A LandXML file says when it was written, in its first lines.
  auto undated = [](std::string bytes) {
    const std::size_t at = bytes.find(" date=\"");
    if (at != std::string::npos && at < 1000) bytes.erase(at, bytes.find('>', at) - at);
    return bytes;
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    MemorySink from_files, from_memory;
    ASSERT_EQ(writer.write(from_files, spooled->mesh, spooled->placement).status,
              MeshStatus::kComplete);
    ASSERT_EQ(writer.write(from_memory, held->mesh, held->placement).status, MeshStatus::kComplete);
    EXPECT_GT(from_files.bytes().size(), 1000000u);
    EXPECT_TRUE(undated(from_files.bytes()) == undated(from_memory.bytes()));
  }

  // A solid: the walls on the edges without a triangle across (the grid's border and the hole's),
  // found across the tiles' sides, and the base.
  HillsSource solid_grid(700, 300);
  TinSettings with_edges = Tiled(0.3, dir.path());
  with_edges.boundary_edges = true;
  const auto closed = Build(solid_grid, with_edges);
  ASSERT_EQ(closed->result.status, MeshStatus::kComplete);
  CloseSolid(closed->mesh, 20);
  CloseSolid(held->mesh, 20);
  EXPECT_EQ(closed->mesh.triangle_count(), held->mesh.triangles.size());
  MemorySink from_files, from_memory;
  ASSERT_EQ(WriteStlTin(from_files, closed->mesh, closed->placement).status, MeshStatus::kComplete);
  ASSERT_EQ(WriteStlTin(from_memory, held->mesh, held->placement).status, MeshStatus::kComplete);
  EXPECT_TRUE(from_files.bytes() == from_memory.bytes());
}

// The files are gone once the run has ended, however it ended; a folder where none can be made
// is a failure that names it.
TEST(SurfaceSpool, NoFileIsLeftBehind) {
  const struct {
    const char* name;
    int fail_at_row;
    long long abort_at_pump;
    bool folder_missing;
    MeshStatus status;
  } cases[] = {
      {"complete", -1, 0, false, MeshStatus::kComplete},
      {"the source fails", 1500, 0, false, MeshStatus::kSourceFailed},
      {"stopped while the tiles come", -1, 1200, false, MeshStatus::kAborted},
      {"no folder for the files", -1, 0, true, MeshStatus::kWriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path folder = c.folder_missing ? dir.path() / "gone" : dir.path();
    HillsSource grid(2000, 240, c.fail_at_row);
    {
      const auto built = Build(grid, Tiled(1.0, folder), c.abort_at_pump);
      EXPECT_EQ(built->result.status, c.status);
      if (c.folder_missing) {
        EXPECT_NE(built->result.message.path.find("gone"), std::string::npos);
      }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

}  // namespace
}  // namespace tolven::mesh
