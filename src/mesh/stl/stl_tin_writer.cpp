// Binary STL of a triangle mesh.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh/mesh_result.h"
#include "mesh/tin/tin_writers.h"
#include "output/output_stream.h"

namespace tolven::mesh {

// The header's count comes from triangle_count() before any triangle is read, so ReadTriangles
// must deliver exactly that many.
MeshResult WriteStlTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement) {
  static_cast<void>(placement);
  const std::uint64_t triangles = mesh.triangle_count();
  // The count field has 32 bits; a larger mesh is refused before a stream is made on the sink.
  if (triangles > 0xffffffffu)
    return {MeshStatus::kRefused, {"too many triangles for one STL file", {}, {}}};
  OutputStream out(sink);
  // 80 header bytes, 4 for the count and 50 a triangle: two triangles make 184.
  out.ExpectSize(84 + 50ull * triangles);
  // 80 bytes of ASCII that must not begin with "solid" (the mark of text STL).
  char header[80] = {};
  const std::string text = "tolven-convert TIN: " + TinText(mesh);
  // Longer text is cut at 80 bytes; shorter text leaves zeros behind it.
  std::memcpy(header, text.data(), std::min(text.size(), sizeof header));
  out.Append(header, sizeof header);
  out.AppendValue(static_cast<std::uint32_t>(triangles));
  const bool read = mesh.ReadTriangles([&out](std::span<const PlacedTriangle> chunk) {
    for (const PlacedTriangle& t : chunk) {
      float p[3][3];
      for (int k = 0; k < 3; ++k) {
        // Narrowed before the normal is computed, so that it fits the corners as stored.
        for (int a = 0; a < 3; ++a) p[k][a] = static_cast<float>(t.p[k][a]);
      }
      const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], uz = p[1][2] - p[0][2];
      const double vx = p[2][0] - p[0][0], vy = p[2][1] - p[0][1], vz = p[2][2] - p[0][2];
      // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1): anticlockwise seen from above faces up.
      double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      float record[12];
      // Corners that coincide or lie in line get a zero normal instead of a division by zero.
      for (int k = 0; k < 3; ++k) record[k] = length > 0 ? static_cast<float>(n[k] / length) : 0.0f;
      std::memcpy(record + 3, p, sizeof p);
      char* q = out.Room(50);
      std::memcpy(q, record, sizeof record);
      q[48] = q[49] = 0;
      out.Commit(q + 50);
    }
  });
  if (!read) return {MeshStatus::kWriteFailed, {mesh.read_failure(), {}, {}}};
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
