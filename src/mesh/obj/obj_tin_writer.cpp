// Wavefront OBJ of a triangle mesh.
#include <cstdio>

#include "mesh/mesh_result.h"
#include "mesh/tin/tin_writers.h"
#include "output/number_text.h"
#include "output/output_stream.h"

namespace tolven::mesh {

// Writes comment lines, then a v line for each vertex and an f line for each triangle, formatted
// straight from the chunks the mesh hands over. Faces name vertices by their position in the file,
// so the v lines must keep the mesh's order. If the vertex pass fails, the triangles are not read.
MeshResult WriteObjTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement) {
  OutputStream out(sink);
  char origin[160];
  std::snprintf(origin, sizeof origin,
                "# origin %.3f %.3f (add to x and y for EPSG:%d coordinates)\n",
                placement.origin.east, placement.origin.north, placement.epsg_code);
  out.Append("# tolven-convert terrain: x east, y north, z up, metres\n# " +
             PlacementText(placement) + "\n# " + TinText(mesh) + "\n" + origin + "o terrain\n");
  const bool read = mesh.ReadVertices(false, [&out](std::span<const PlacedVertex> chunk) {
    for (const PlacedVertex& v : chunk) {
      char* p = out.Room(64);
      *p++ = 'v';
      *p++ = ' ';
      p = PutMillimetres(p, v.x);
      *p++ = ' ';
      p = PutMillimetres(p, v.y);
      *p++ = ' ';
      p = PutMillimetres(p, v.z);
      *p++ = '\n';
      out.Commit(p);
    }
  }) && mesh.ReadTriangles([&out](std::span<const PlacedTriangle> chunk) {
    for (const PlacedTriangle& t : chunk) {
      // Enough for the longest line: f, three times a space and up to 20 digits, and the line end
      // make 65 bytes.
      char* p = out.Room(72);
      *p++ = 'f';
      for (int k = 0; k < 3; ++k) {
        *p++ = ' ';
        // OBJ counts from 1, so index 0 becomes 1; widening before the addition keeps the largest
        // 32-bit index from wrapping to 0.
        p = PutUnsigned(p, static_cast<std::uint64_t>(t.v[k]) + 1);
      }
      *p++ = '\n';
      out.Commit(p);
    }
  });
  if (!read) return {MeshStatus::kWriteFailed, {mesh.read_failure(), {}, {}}};
  // The passes above check no write, so a failed one is reported only here.
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
