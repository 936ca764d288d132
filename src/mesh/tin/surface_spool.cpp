/*
 * Streams the vertices and triangles of a tiled surface through two temporary files. AddTile gives
 * each tile vertex a surface-wide index, sums triangle normals into the vertices still held, and
 * pushes finished records through chunk buffers to disk. Both deques hold a contiguous run of
 * indices, so an index minus the deque's first index finds its record. Create comes first, then
 * AddTile band by band, then Finish, and only then the Read calls. The first failure is kept, and
 * later AddTile, Finish and Read calls then return false.
 */
#include "mesh/tin/surface_spool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/file_system.h"

#if defined(_WIN32)
#include <process.h>
#define TOLVEN_PROCESS_ID _getpid
#else
#include <unistd.h>
#define TOLVEN_PROCESS_ID getpid
#endif

namespace tolven::mesh {
namespace {

// Records go to the files and come back in chunks of this many.
constexpr std::size_t kChunk = 4096;

// Together with the process id this keeps the file names of several spools in one folder apart.
std::atomic<unsigned> spools_made{0};

// Opened for both reading and writing, because the same stream is read back after Finish.
bool Open(const std::filesystem::path& path, std::fstream& file) {
  file.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
#if !defined(_WIN32)
  // The open file stays readable and writable; its name is gone at once.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
#endif
  return true;
}

}  // namespace

// Both paths are set before either file is opened, so when the second open fails, destroying the
// spool closes and removes the first file too.
std::unique_ptr<SurfaceSpool> SurfaceSpool::Create(const std::filesystem::path& folder, int columns,
                                                   bool boundaries, UserMessage* error) {
  std::unique_ptr<SurfaceSpool> spool(new SurfaceSpool());
  std::filesystem::path where = folder;
  if (where.empty()) {
    std::error_code ec;
    where = std::filesystem::temp_directory_path(ec);
    // With no temp dir to be had, the files go to the current directory.
    if (ec) where = ".";
  }
  const std::string stem = "tolven-surface-" + std::to_string(TOLVEN_PROCESS_ID()) + "-" +
                           std::to_string(spools_made.fetch_add(1));
  spool->columns_ = columns;
  spool->boundaries_ = boundaries;
  spool->vertex_path_ = where / (stem + "-vertices.tmp");
  spool->triangle_path_ = where / (stem + "-triangles.tmp");
  for (auto [path, file] : {std::pair{&spool->vertex_path_, &spool->vertex_file_},
                            std::pair{&spool->triangle_path_, &spool->triangle_file_}}) {
    if (!Open(*path, *file)) {
      *error = {"cannot make a temporary file for the simplified surface",
                platform::NativePathOf(*path), std::strerror(errno)};
      return nullptr;
    }
  }
  spool->vertex_buffer_.reserve(kChunk);
  spool->triangle_buffer_.reserve(kChunk);
  return spool;
}

// The streams are closed before the removal because Windows does not delete a file this process
// still holds open. Elsewhere the names are normally gone already, and the error is ignored.
SurfaceSpool::~SurfaceSpool() {
  vertex_file_.close();
  triangle_file_.close();
  std::error_code ignored;
  std::filesystem::remove(vertex_path_, ignored);
  std::filesystem::remove(triangle_path_, ignored);
}

// Keeps only the first failure and returns false, so callers can return its result directly.
bool SurfaceSpool::Fail(const std::string& what) {
  if (failure_.empty())
    failure_ = what + " (temporary file in " + vertex_path_.parent_path().string() + ")";
  return false;
}

// Writes from the front only, since a record's place in the file is its vertex index: with slots
// done, open, done, one is written and the third waits behind the second. first_open_ advances
// with each pop so that open_[id - first_open_] keeps finding the right slot.
bool SurfaceSpool::WriteDone() {
  while (!open_.empty() && open_.front().done) {
    vertex_buffer_.push_back(open_.front().vertex);
    open_.pop_front();
    ++first_open_;
    if (vertex_buffer_.size() == kChunk) {
      vertex_file_.write(
          reinterpret_cast<const char*>(vertex_buffer_.data()),
          static_cast<std::streamsize>(vertex_buffer_.size() * sizeof(PlacedVertex)));
      vertex_buffer_.clear();
      if (!vertex_file_) return Fail("the simplified surface could not be written aside");
    }
  }
  return true;
}

bool SurfaceSpool::AddTile(const tin::Tile& tile, const Place& place) {
  if (!failure_.empty()) return false;
  const auto columns = static_cast<std::uint64_t>(columns_);
  // A new band: the vertices above its first row are used by no tile to come, and the triangles
  // of the bands before the last one have met every neighbour they have.
  if (tile.first_row != band_first_row_) {
    band_first_row_ = tile.first_row;
    for (auto at = border_.begin(); at != border_.end();) {
      // Dividing the key by the column count gives back the row: with 100 columns, key 4250 is row
      // 42, column 50. The comparison is strict because the new band's first row may still be used
      // by its tiles.
      if (at->first / columns < static_cast<std::uint64_t>(tile.first_row)) {
        open_[at->second - first_open_].done = true;
        at = border_.erase(at);
      } else {
        ++at;
      }
    }
    if (boundaries_) {
      for (auto at = side_edges_.begin(); at != side_edges_.end();) {
        // Goes before the write below: an edge left here for a written triangle would send
        // MarkBoundaries to an index no longer in open_triangles_. Dropped edges keep their
        // boundary bit set.
        at = at->second / 4 < band_first_triangle_ ? side_edges_.erase(at) : std::next(at);
      }
      // band_first_triangle_ still names the start of the band just ended. If bands start at
      // triangles 0, 500 and 1100, the third band's first tile writes those below 500, then moves
      // the mark to 1100.
      if (!WriteTrianglesBefore(band_first_triangle_)) return false;
      band_first_triangle_ = triangles_;
    }
  }
  const tin::Mesh& m = tile.mesh;
  global_.resize(m.vertices.size());
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    const tin::Vertex& v = m.vertices[i];
    const bool on_border = v.row == tile.first_row || v.row == tile.last_row ||
                           v.column == tile.first_column || v.column == tile.last_column;
    if (on_border) {
      const std::uint64_t key =
          static_cast<std::uint64_t>(v.row) * columns + static_cast<std::uint64_t>(v.column);
      // An existing entry means an earlier tile already placed this point, so its index is reused
      // and no second slot is made. Each new index gets exactly one slot, which keeps next_id_ in
      // step with the end of open_.
      const auto [at, fresh] = border_.try_emplace(key, static_cast<std::uint32_t>(next_id_));
      global_[i] = at->second;
      if (!fresh) continue;
    } else {
      global_[i] = static_cast<std::uint32_t>(next_id_);
    }
    const geo::PlanePoint p = place(v.row, v.column);
    Slot& slot = open_.emplace_back();
    // Inside the tile, no other tile has it: complete once the tile's triangles are added.
    slot.done = !on_border;
    slot.vertex.x = p.east;
    slot.vertex.y = p.north;
    slot.vertex.z = v.height;
    const double xyz[3] = {slot.vertex.x, slot.vertex.y, slot.vertex.z};
    for (int k = 0; k < 3; ++k) {
      // The first vertex sets the bounds, so their initial zeros never count as a point.
      if (next_id_ == 0) {
        min_[k] = max_[k] = xyz[k];
      } else {
        min_[k] = std::min(min_[k], xyz[k]);
        max_[k] = std::max(max_[k], xyz[k]);
      }
    }
    ++next_id_;
  }
  for (const auto& t : m.triangles) {
    PlacedTriangle& out = open_triangles_.emplace_back();
    PlacedVertex* corner[3];
    for (int k = 0; k < 3; ++k) {
      out.v[k] = global_[t[k]];
      corner[k] = &open_[out.v[k] - first_open_].vertex;
      out.p[k][0] = corner[k]->x;
      out.p[k][1] = corner[k]->y;
      out.p[k][2] = corner[k]->z;
    }
    const double ux = out.p[1][0] - out.p[0][0], uy = out.p[1][1] - out.p[0][1];
    const double uz = out.p[1][2] - out.p[0][2];
    const double vx = out.p[2][0] - out.p[0][0], vy = out.p[2][1] - out.p[0][1];
    const double vz = out.p[2][2] - out.p[0][2];
    // The cross product is left unnormalised to carry the area: corners (0,0,0), (2,0,0), (0,3,0)
    // give (0,0,6), twice the area of 3.
    const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    for (PlacedVertex* c : corner) {
      for (int k = 0; k < 3; ++k) c->normal[k] += n[k];
    }
  }
  // Must run before triangles_ grows, as it takes triangles_ for the index of this tile's first
  // triangle.
  if (boundaries_) MarkBoundaries(tile);
  triangles_ += m.triangles.size();
  peak_held_ = std::max(peak_held_, open_.size());
  peak_held_triangles_ = std::max(peak_held_triangles_, open_triangles_.size());
  if (!boundaries_ && !WriteTrianglesBefore(triangles_)) return false;
  return WriteDone();
}

void SurfaceSpool::MarkBoundaries(const tin::Tile& tile) {
  const tin::Mesh& m = tile.mesh;
  auto key = [](std::uint32_t a, std::uint32_t b) {
    return (static_cast<std::uint64_t>(a) << 32) | b;
  };
  // The tile's edges by the vertex they start at.
  edge_start_.assign(m.vertices.size() + 1, 0);
  // Counts go one slot up so that the running sum turns them into start offsets. Triangles (0,1,2)
  // and (0,2,3) give 0, 2, 3, 5, 6: the edges from vertex 2 are entries 3 and 4.
  for (const auto& t : m.triangles) {
    for (int k = 0; k < 3; ++k) ++edge_start_[t[k] + 1];
  }
  for (std::size_t i = 1; i < edge_start_.size(); ++i) edge_start_[i] += edge_start_[i - 1];
  edge_end_.resize(3 * m.triangles.size());
  fill_.assign(edge_start_.begin(), edge_start_.end() - 1);
  for (const auto& t : m.triangles) {
    for (int k = 0; k < 3; ++k) edge_end_[fill_[t[k]]++] = t[(k + 1) % 3];
  }
  auto has_edge = [this](std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t j = edge_start_[a]; j < edge_start_[a + 1]; ++j) {
      if (edge_end_[j] == b) return true;
    }
    return false;
  };
  // The tile's triangles are the last ones open.
  const std::uint64_t first = triangles_;
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& t = m.triangles[i];
    PlacedTriangle& out = open_triangles_[first + i - first_open_triangle_];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = t[k], b = t[(k + 1) % 3];
      // Triangles wound the same way run along a shared edge in opposite directions, so the
      // reversed edge within the tile means a neighbour is there.
      if (has_edge(b, a)) continue;
      // Along one of the tile's sides, the triangle across is the neighbouring tile's.
      const tin::Vertex& va = m.vertices[a];
      const tin::Vertex& vb = m.vertices[b];
      const bool along =
          (va.row == vb.row && (va.row == tile.first_row || va.row == tile.last_row)) ||
          (va.column == vb.column &&
           (va.column == tile.first_column || va.column == tile.last_column));
      if (along) {
        // Looked up by surface-wide indices, since the two tiles number the same vertex
        // differently.
        const auto across = side_edges_.find(key(out.v[(k + 1) % 3], out.v[k]));
        if (across != side_edges_.end()) {
          // The value 30 means triangle 7, edge 2 (7 * 4 + 2), so bit 2 of triangle 7 is cleared.
          open_triangles_[across->second / 4 - first_open_triangle_].boundary &=
              static_cast<std::uint8_t>(~(1u << (across->second % 4)));
          side_edges_.erase(across);
          continue;
        }
        side_edges_.emplace(key(out.v[k], out.v[(k + 1) % 3]),
                            (first + i) * 4 + static_cast<std::uint64_t>(k));
      }
      // For an edge along a side this is provisional: the bit stands unless a later tile brings
      // the reversed edge.
      out.boundary |= static_cast<std::uint8_t>(1u << k);
    }
  }
}

// Writes the triangles with indices below limit. Their boundary bits must be final by now, because
// they are counted here and cannot change once buffered.
bool SurfaceSpool::WriteTrianglesBefore(std::uint64_t limit) {
  while (first_open_triangle_ < limit && !open_triangles_.empty()) {
    const PlacedTriangle& t = open_triangles_.front();
    for (int k = 0; k < 3; ++k) boundary_edges_ += (t.boundary >> k) & 1u;
    triangle_buffer_.push_back(t);
    open_triangles_.pop_front();
    ++first_open_triangle_;
    if (triangle_buffer_.size() == kChunk) {
      triangle_file_.write(
          reinterpret_cast<const char*>(triangle_buffer_.data()),
          static_cast<std::streamsize>(triangle_buffer_.size() * sizeof(PlacedTriangle)));
      triangle_buffer_.clear();
      if (!triangle_file_) return Fail("the simplified surface could not be written aside");
    }
  }
  return true;
}

bool SurfaceSpool::Finish() {
  if (!failure_.empty()) return false;
  // No tile is left to use any vertex, so everything still held can go out in order.
  for (Slot& slot : open_) slot.done = true;
  border_.clear();
  side_edges_.clear();
  if (!WriteDone() || !WriteTrianglesBefore(triangles_)) return false;
  // Writes the last partial chunk, then flushes so that a delayed write error shows up here.
  auto flush = [this](std::fstream& file, auto& buffer) {
    if (!buffer.empty()) {
      file.write(reinterpret_cast<const char*>(buffer.data()),
                 static_cast<std::streamsize>(buffer.size() * sizeof(buffer[0])));
      buffer.clear();
    }
    file.flush();
    return static_cast<bool>(file);
  };
  if (!flush(vertex_file_, vertex_buffer_) || !flush(triangle_file_, triangle_buffer_))
    return Fail("the simplified surface could not be written aside");
  return true;
}

template <typename Record>
bool SurfaceSpool::Read(std::fstream& file, std::uint64_t count,
                        const std::function<void(std::span<const Record>)>& take) {
  if (!failure_.empty()) return false;
  // Clears any state left by earlier use; the seek then also makes the switch from writing to
  // reading that a file stream requires.
  file.clear();
  file.seekg(0);
  std::vector<Record> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk)));
  for (std::uint64_t done = 0; done < count;) {
    // A count of 10000 is read as 4096, 4096 and 1808 records. The chunk is reused, so a span is
    // good only during its take call.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kChunk));
    file.read(reinterpret_cast<char*>(chunk.data()),
              static_cast<std::streamsize>(n * sizeof(Record)));
    if (!file) return Fail("the simplified surface set aside could not be read back");
    take(std::span<const Record>(chunk.data(), n));
    done += n;
  }
  return true;
}

bool SurfaceSpool::ReadVertices(const std::function<void(std::span<const PlacedVertex>)>& take) {
  // The index count equals the number of records in the file only once Finish has succeeded.
  return Read(vertex_file_, next_id_, take);
}

bool SurfaceSpool::ReadTriangles(const std::function<void(std::span<const PlacedTriangle>)>& take) {
  return Read(triangle_file_, triangles_, take);
}

}  // namespace tolven::mesh
