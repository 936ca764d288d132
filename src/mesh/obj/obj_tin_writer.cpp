// Wavefront OBJ of a triangle mesh.
#include <cstdio>

#include "mesh/mesh_result.h"
#include "mesh/tin/tin_writers.h"
#include "output/number_text.h"
#include "output/output_stream.h"

namespace tolven::mesh {

MeshResult WriteObjTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement) {
  OutputStream out(sink);
  char origin[160];
  std::snprintf(origin, sizeof origin,
                "# origin %.3f %.3f (add to x and y for EPSG:%d coordinates)\n",
                placement.origin.east, placement.origin.north, placement.epsg_code);
  out.Append("# tolven-convert terrain: x east, y north, z up, metres\n# " +
             PlacementText(placement) + "\n# " + TinText(mesh) + "\n" + origin + "o terrain\n");
  for (std::size_t i = 0; i < mesh.x.size(); ++i) {
    char* p = out.Room(64);
    *p++ = 'v';
    *p++ = ' ';
    p = PutMillimetres(p, mesh.x[i]);
    *p++ = ' ';
    p = PutMillimetres(p, mesh.y[i]);
    *p++ = ' ';
    p = PutMillimetres(p, mesh.z[i]);
    *p++ = '\n';
    out.Commit(p);
  }
  for (const auto& t : mesh.triangles) {
    char* p = out.Room(72);
    *p++ = 'f';
    for (int k = 0; k < 3; ++k) {
      *p++ = ' ';
      p = PutUnsigned(p, static_cast<std::uint64_t>(t[k]) + 1);
    }
    *p++ = '\n';
    out.Commit(p);
  }
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
