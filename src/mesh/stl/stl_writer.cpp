#include "mesh/stl/stl_writer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/row_pipeline.h"
#include "platform/thread_scratch.h"

namespace tolven::mesh {
namespace {

// Up to a MiB the rows are formatted on the thread that reads them, faster than workers could
// start, in chunks of a quarter of a MiB: a triangle is a few multiplications and twelve floats.
// A 1 x 1 grid (4 MB) goes sooner through four workers and the writing thread, whose writes end
// on whole runs of pages.
constexpr InlineRows kInlineRows = {.up_to = 1 << 20, .chunk_bytes = 256 << 10};

constexpr char kSolidHasHoles[] =
    "--solid needs a surface without holes: use --sea-as value (and a grid without missing data)";

struct Vec {
  double x, y, z;
};

inline Vec Point(const MeshRow& row, int c) {
  const auto i = static_cast<std::size_t>(c);
  return {row.x[i], row.y[i], row.z[i]};
}

// One 50-byte triangle record: normal, three corners, a zero attribute count.
inline char* PutTriangle(char* p, const Vec& a, const Vec& b, const Vec& c) {
  const Vec u{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec v{c.x - a.x, c.y - a.y, c.z - a.z};
  Vec n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length > 0) n = {n.x / length, n.y / length, n.z / length};
  // Each float stored straight into the output (gathered in an array of floats first and
  // copied at once, they would be read back as wider loads while their stores were still in the
  // store buffer, a stall each time).
  const double values[12] = {n.x, n.y, n.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
  for (int k = 0; k < 12; ++k) {
    const auto f = static_cast<float>(values[k]);
    std::memcpy(p + 4 * k, &f, sizeof f);
  }
  p[48] = 0;
  p[49] = 0;
  return p + 50;
}

// The two wall triangles below boundary edge p -> q (interior on the left seen from above), so
// that they face outward.
inline char* PutWall(char* out, const Vec& p, const Vec& q, double base) {
  const Vec pb{p.x, p.y, base}, qb{q.x, q.y, base};
  out = PutTriangle(out, q, p, pb);
  return PutTriangle(out, q, pb, qb);
}

// The base triangle below boundary edge p -> q, facing down.
inline char* PutBase(char* out, const Vec& centre, const Vec& p, const Vec& q, double base) {
  return PutTriangle(out, centre, {q.x, q.y, base}, {p.x, p.y, base});
}

// A row's points as floats, x, y and z for each, as the triangle records hold them: converted
// once for the (up to) six triangles that share a point.
class CornerFloats {
 public:
  void Build(const MeshRow& row) {
    const std::size_t width = row.x.size();
    xyz_.resize(3 * width);
    float* out = xyz_.data();
    const double* x = row.x.data();
    const double* y = row.y.data();
    const double* z = row.z.data();
    for (std::size_t c = 0; c < width; ++c) {
      out[3 * c] = static_cast<float>(x[c]);
      out[3 * c + 1] = static_cast<float>(y[c]);
      out[3 * c + 2] = static_cast<float>(z[c]);
    }
  }
  const float* at(std::size_t c) const { return xyz_.data() + 3 * c; }

 private:
  std::vector<float> xyz_;
};

// The cross product of u and v, divided by its length where that is above zero, and by 1
// (which changes nothing: PutTriangle keeps such a normal as it is) where it is zero. The length
// is never negative, nor NaN for finite positions; adding 0 to it is exact, and unlike a choice
// between two values it lets the compiler do two cells at a time.
inline void UnitNormal(double ux, double uy, double uz, double vx, double vy, double vz, float* ox,
                       float* oy, float* oz) {
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
  const double divisor = length + static_cast<double>(length == 0);
  *ox = static_cast<float>(cx / divisor);
  *oy = static_cast<float>(cy / divisor);
  *oz = static_cast<float>(cz / divisor);
}

// The unit normals of both triangles of cells 0 .. cells - 1 between a row (sx, sy, sz) and the
// row north of it (nx, ny, nz), as PutTriangle finds them (the same operations in the same
// order, so the same floats), for all cells at once, without branches: o0..o2 the normal of
// south-west, south-east, north-east, o3..o5 that of south-west, north-east, north-west. Cells
// that are not faces get values nobody reads. Not inlined: inlined, the compiler forgets that
// the arrays do not overlap and no longer does two cells at a time.
[[gnu::noinline]] void CellNormals(const double* __restrict sx, const double* __restrict sy,
                                   const double* __restrict sz, const double* __restrict nx,
                                   const double* __restrict ny, const double* __restrict nz,
                                   float* __restrict o0, float* __restrict o1, float* __restrict o2,
                                   float* __restrict o3, float* __restrict o4, float* __restrict o5,
                                   std::size_t cells) {
  for (std::size_t c = 0; c < cells; ++c) {
    // From the south-west corner: to the south-east, north-east and north-west ones.
    const double ex = sx[c + 1] - sx[c], ey = sy[c + 1] - sy[c], ez = sz[c + 1] - sz[c];
    const double dx = nx[c + 1] - sx[c], dy = ny[c + 1] - sy[c], dz = nz[c + 1] - sz[c];
    const double wx = nx[c] - sx[c], wy = ny[c] - sy[c], wz = nz[c] - sz[c];
    UnitNormal(ex, ey, ez, dx, dy, dz, o0 + c, o1 + c, o2 + c);
    UnitNormal(dx, dy, dz, wx, wy, wz, o3 + c, o4 + c, o5 + c);
  }
}

// The two upward triangles of every face between north and row: south-west, south-east,
// north-east; south-west, north-east, north-west.
void PutFaces(const MeshRow& north, const MeshRow& row, std::size_t width,
              const CornerFloats& north_corners, const CornerFloats& corners, Chunk& chunk) {
  thread_local std::vector<float>* normals_slot = nullptr;
  std::vector<float>& normals = platform::ThreadScratch(normals_slot);
  const std::size_t cells = width - 1;
  normals.resize(6 * cells);
  float* const n[6] = {normals.data(),
                       normals.data() + cells,
                       normals.data() + 2 * cells,
                       normals.data() + 3 * cells,
                       normals.data() + 4 * cells,
                       normals.data() + 5 * cells};
  CellNormals(row.x.data(), row.y.data(), row.z.data(), north.x.data(), north.y.data(),
              north.z.data(), n[0], n[1], n[2], n[3], n[4], n[5], cells);
  // Read through pointers of their own: the compiler cannot tell the chunk's bytes from the
  // vectors, and would load every pointer again after each store.
  const float* south_xyz = corners.at(0);
  const float* north_xyz = north_corners.at(0);
  // Room for the whole row at once: its 100 bytes a face are known exactly.
  PutFaceCells(north, row, width, cells, 100, chunk, [&](char* p, std::size_t c) {
    const float* sw = south_xyz + 3 * c;
    const float* nw = north_xyz + 3 * c;
    std::memcpy(p, n[0] + c, 4);
    std::memcpy(p + 4, n[1] + c, 4);
    std::memcpy(p + 8, n[2] + c, 4);
    std::memcpy(p + 12, sw, 24);  // south-west and south-east, side by side
    std::memcpy(p + 36, nw + 3, 12);
    p[48] = 0;
    p[49] = 0;
    std::memcpy(p + 50, n[3] + c, 4);
    std::memcpy(p + 54, n[4] + c, 4);
    std::memcpy(p + 58, n[5] + c, 4);
    std::memcpy(p + 62, sw, 12);
    std::memcpy(p + 74, nw + 3, 12);
    std::memcpy(p + 86, nw, 12);
    p[98] = 0;
    p[99] = 0;
    return p + 100;
  });
}

// The middle of the grid's four corner points, at the height of the base.
Vec BaseCentre(TerrainRows& rows, double base) {
  std::vector<double> x(static_cast<std::size_t>(rows.columns()));
  std::vector<double> y(x.size());
  double sx = 0, sy = 0;
  for (int r : {0, rows.rows() - 1}) {
    rows.plane().Row(r, x, y);
    sx += x.front() + x.back();
    sy += y.front() + y.back();
  }
  return {sx / 4, sy / 4, base};
}

}  // namespace

MeshResult WriteStl(OutputSink& sink, TerrainRows& rows, const Placement& placement,
                    const StlOptions& options) {
  OutputStream out(sink);
  const bool solid = options.solid_base.has_value();
  const int width = rows.columns();
  const int height = rows.rows();
  // The header counts the triangles: without holes they follow from the grid's size, otherwise
  // (and for the base of a solid, which needs the lowest point) a survey counts them.
  TerrainSurvey survey;
  if (solid || !rows.EveryPointValid()) {
    if (!rows.Survey(&survey, false)) return rows.Result(out);
  } else {
    survey.faces = static_cast<std::uint64_t>(height - 1) * static_cast<std::uint64_t>(width - 1);
  }
  if (solid && !survey.every_point_valid) return {MeshStatus::kRefused, {kSolidHasHoles, {}, {}}};
  if (survey.faces == 0) return {MeshStatus::kRefused, {kNothingToWrite, {}, {}}};

  const std::uint64_t boundary_edges =
      solid ? 2 * static_cast<std::uint64_t>(width - 1) + 2 * static_cast<std::uint64_t>(height - 1)
            : 0;
  const std::uint64_t triangles = 2 * survey.faces + 3 * boundary_edges;
  if (triangles > 0xffffffffu) {
    return {MeshStatus::kRefused,
            {"the grid has more triangles than binary STL can count", {}, {}}};
  }

  // The size is known from the count: the file reserves its blocks for all of it at once.
  out.ExpectSize(84 + 50 * triangles);
  // The header: 80 bytes of ASCII that must not begin with "solid" (the mark of text STL).
  char header[80] = {};
  const std::string text = "tolven-convert terrain " + PlacementText(placement);
  std::memcpy(header, text.data(), std::min(text.size(), sizeof header));
  out.Append(header, sizeof header);
  out.AppendValue(static_cast<std::uint32_t>(triangles));

  const double base = survey.min[2] - (solid ? *options.solid_base : 0.0);
  // The base is a fan around the middle of the four corners, which sees the whole boundary.
  Vec centre{0, 0, base};

  if (solid) centre = BaseCentre(rows, base);
  // Rows are parsed, placed and formatted on worker threads while this one reads the next rows
  // (for a small grid on this thread, see kInlineRows).
  RowPipeline pipeline(
      out, rows, 100,
      [&](const MeshRow& north, const MeshRow& row, const MeshRow&, Chunk& chunk,
          RowScratch& scratch) {
        if (north.number >= 0 && width > 1) {
          const auto [north_corners, corners] =
              scratch.Get<RowTextPair<CornerFloats>>().Of(north, row);
          PutFaces(north, row, static_cast<std::size_t>(width), north_corners, corners, chunk);
        }
        if (!solid) return;
        // The boundary, anticlockwise seen from above: the south row west to east, the east column
        // south to north, the north row east to west, the west column north to south.
        if (row.number == 0) {
          for (int c = width - 1; c > 0; --c) {
            char* p = chunk.Room(150);
            p = PutWall(p, Point(row, c), Point(row, c - 1), base);
            p = PutBase(p, centre, Point(row, c), Point(row, c - 1), base);
            chunk.Commit(p);
          }
        }
        if (north.number >= 0) {
          char* p = chunk.Room(300);
          p = PutWall(p, Point(north, 0), Point(row, 0), base);
          p = PutBase(p, centre, Point(north, 0), Point(row, 0), base);
          p = PutWall(p, Point(row, width - 1), Point(north, width - 1), base);
          p = PutBase(p, centre, Point(row, width - 1), Point(north, width - 1), base);
          chunk.Commit(p);
        }
        if (row.number == height - 1) {
          for (int c = 0; c + 1 < width; ++c) {
            char* p = chunk.Room(150);
            p = PutWall(p, Point(row, c), Point(row, c + 1), base);
            p = PutBase(p, centre, Point(row, c), Point(row, c + 1), base);
            chunk.Commit(p);
          }
        }
      },
      RowPipeline::South::kUnused, kInlineRows, RowFlags::kValidOnly);
  pipeline.AddAll(RowPipeline::Then::kEnd);
  pipeline.End();
  return rows.Finish(out, {});
}

}  // namespace tolven::mesh
