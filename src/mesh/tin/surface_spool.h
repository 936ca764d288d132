// SurfaceSpool: a surface simplified in tiles, kept in two temporary files while the tiles come in
// (band after band, west to east), so that memory holds the tiles in flight and not the surface.
//
// The vertices are numbered as the tiles bring them (a vertex on a tile's border once, when the
// first tile that has it comes: its neighbours find it by its grid point) and placed on the
// caller's thread as they come. A vertex's file record is written once no later tile can use it:
// those inside a tile at once, those on its border when the band after the next tile's has
// begun. The triangles go to their file with their vertices' positions, so that a writer of
// triangles alone (STL, DXF faces) reads them in one pass.
//
// The files are made in a folder given (the temp dir by default); on POSIX they are unlinked as
// soon as they are open, so that nothing is left behind even when the process is killed; on
// Windows they are removed when the spool is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "geo/plane_grid.h"
#include "host/user_message.h"
#include "tin/tin.h"

namespace tolven::mesh {

// A vertex as the writers read it: its position (metres east and north of the origin, height) and
// the sum of the normals of the triangles that use it (cross products of two edges, so weighted
// by twice their areas), added in the triangles' order.
struct PlacedVertex {
  double x = 0, y = 0, z = 0;
  double normal[3] = {0, 0, 0};
};

// A triangle: its vertex indices and their positions, counter-clockwise seen from above; where
// asked for, which of its edges (bit k: from vertex k to the next) have no triangle across.
struct PlacedTriangle {
  std::uint32_t v[3] = {0, 0, 0};
  std::uint8_t boundary = 0;
  double p[3][3] = {};
};

class SurfaceSpool {
 public:
  // Opens the two files in folder (empty: the temp dir) for a grid of that many columns; null and
  // *error when it cannot. With boundaries, each triangle says which of its edges have no
  // triangle across (the walls of a solid): a tile's triangles are then held until the tiles
  // below it have come, a band and a little more.
  static std::unique_ptr<SurfaceSpool> Create(const std::filesystem::path& folder, int columns,
                                              bool boundaries, UserMessage* error);
  ~SurfaceSpool();
  SurfaceSpool(const SurfaceSpool&) = delete;
  SurfaceSpool& operator=(const SurfaceSpool&) = delete;

  // Where a grid point lies (metres east and north of the origin), for the vertices as they come.
  using Place = std::function<geo::PlanePoint(int row, int column)>;

  // The next tile, in the simplifier's order. False once a file could not be written (failure()).
  bool AddTile(const tin::Tile& tile, const Place& place);
  // After the last tile: the remaining vertices written, both files ready to be read.
  bool Finish();

  std::uint64_t vertices() const { return next_id_; }
  std::uint64_t triangles() const { return triangles_; }
  // The edges without a triangle across (with boundaries, after Finish).
  std::uint64_t boundary_edges() const { return boundary_edges_; }
  const double* min() const { return min_; }
  const double* max() const { return max_; }

  // The vertices in index order, then the triangles in order, in chunks; each call reads its file
  // from the start. False when a file could not be read (failure()).
  bool ReadVertices(const std::function<void(std::span<const PlacedVertex>)>& take);
  bool ReadTriangles(const std::function<void(std::span<const PlacedTriangle>)>& take);

  // Why writing or reading failed; empty while nothing did.
  const std::string& failure() const { return failure_; }
  // The most vertices held in memory at once (not yet written, or still found by their point).
  std::size_t peak_held_vertices() const { return peak_held_; }
  // The most triangles held in memory at once (not yet written).
  std::size_t peak_held_triangles() const { return peak_held_triangles_; }
  // The two files' paths (gone already on POSIX), for the tests.
  const std::filesystem::path& vertex_path() const { return vertex_path_; }
  const std::filesystem::path& triangle_path() const { return triangle_path_; }

 private:
  struct Slot {
    PlacedVertex vertex;
    bool done = false;
  };
  SurfaceSpool() = default;
  bool Fail(const std::string& what);
  bool WriteDone();
  void MarkBoundaries(const tin::Tile& tile);
  bool WriteTrianglesBefore(std::uint64_t limit);
  template <typename Record>
  bool Read(std::fstream& file, std::uint64_t count,
            const std::function<void(std::span<const Record>)>& take);

  int columns_ = 0;
  bool boundaries_ = false;
  std::filesystem::path vertex_path_, triangle_path_;
  std::fstream vertex_file_, triangle_file_;
  // The vertices from index first_open_ on, not all of them written yet.
  std::deque<Slot> open_;
  std::uint64_t first_open_ = 0;
  std::uint64_t next_id_ = 0;
  std::uint64_t triangles_ = 0;
  // The vertices on the borders of the tiles of this band and of the band before, by grid point.
  std::unordered_map<std::uint64_t, std::uint32_t> border_;
  int band_first_row_ = -1;
  // The triangles from index first_open_triangle_ on, not written yet.
  std::deque<PlacedTriangle> open_triangles_;
  std::uint64_t first_open_triangle_ = 0;
  std::uint64_t band_first_triangle_ = 0;
  // With boundaries: the edges along tiles' sides not met from across yet (from vertex to
  // vertex), each at its triangle's index times 4 plus the edge's; and one tile's edges, those
  // from each vertex after one another.
  std::unordered_map<std::uint64_t, std::uint64_t> side_edges_;
  std::vector<std::uint32_t> edge_start_, edge_end_, fill_;
  std::uint64_t boundary_edges_ = 0;
  std::size_t peak_held_triangles_ = 0;
  std::vector<PlacedVertex> vertex_buffer_;
  std::vector<PlacedTriangle> triangle_buffer_;
  std::vector<std::uint32_t> global_;
  double min_[3] = {0, 0, 0};
  double max_[3] = {0, 0, 0};
  std::size_t peak_held_ = 0;
  std::string failure_;
};

}  // namespace tolven::mesh
