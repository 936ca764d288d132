#include "mesh/stl/stl_writer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/row_pipeline.h"

namespace tolven::mesh {
namespace {

// Up to a few MiB (a 1 x 1 grid) the rows are formatted on the thread that reads them, faster
// than workers could start: a triangle is a few multiplications and twelve floats. The writes
// are then what takes longest, in chunks of a quarter of a MiB.
constexpr InlineRows kInlineRows = {.up_to = 6 << 20, .chunk_bytes = 256 << 10};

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
  const float values[12] = {
      static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z),
      static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z),
      static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z),
      static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
  std::memcpy(p, values, sizeof values);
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
  MeshOutput out(sink);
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
      [&](const MeshRow& north, const MeshRow& row, const MeshRow&, Chunk& chunk) {
        if (north.number >= 0) {
          for (int c = 0; c + 1 < width; ++c) {
            if (!FaceBetween(north, row, c)) continue;
            // South-west, south-east, north-east; south-west, north-east, north-west: upward.
            const Vec sw = Point(row, c), se = Point(row, c + 1);
            const Vec nw = Point(north, c), ne = Point(north, c + 1);
            char* p = chunk.Room(100);
            p = PutTriangle(p, sw, se, ne);
            p = PutTriangle(p, sw, ne, nw);
            chunk.Commit(p);
          }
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
  pipeline.AddAll();
  pipeline.End();
  rows.MarkCompleteIfWhole(out);
  out.Flush();
  return rows.Result(out);
}

}  // namespace tolven::mesh
