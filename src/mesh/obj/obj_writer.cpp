#include "mesh/obj/obj_writer.h"

#include <cstdio>
#include <string>

#include "mesh/number_text.h"

namespace tolven::mesh {

MeshResult WriteObj(OutputSink& sink, TerrainRows& rows, const Placement& placement) {
  MeshOutput out(sink);
  char origin[160];
  std::snprintf(origin, sizeof origin,
                "# origin %.3f %.3f (add to x and y for EPSG:%d coordinates)\n",
                placement.origin.east, placement.origin.north, placement.epsg_code);
  out.Append("# tolven-convert terrain: x east, y north, z up, metres\n# " +
             PlacementText(placement) + "\n" + origin + "o terrain\n");
  const int width = rows.columns();
  while (rows.Next() && !out.failed()) {
    const MeshRow& north = rows.previous();
    const MeshRow& row = rows.current();
    for (int c = 0; c < width; ++c) {
      const auto i = static_cast<std::size_t>(c);
      if (!row.used[i]) continue;
      char* p = out.Reserve(96);
      *p++ = 'v';
      *p++ = ' ';
      p = PutMillimetres(p, row.x[i]);
      *p++ = ' ';
      p = PutMillimetres(p, row.y[i]);
      *p++ = ' ';
      p = PutMillimetres(p, row.z[i]);
      *p++ = '\n';
      out.Commit(p);
    }
    if (north.number < 0) continue;
    for (int c = 0; c + 1 < width; ++c) {
      if (!rows.FaceNorthOf(c)) continue;
      const auto i = static_cast<std::size_t>(c);
      // OBJ counts vertices from 1. South-west, south-east, north-east; then north-west.
      const std::uint64_t sw = row.index[i] + 1ull, se = row.index[i + 1] + 1ull;
      const std::uint64_t nw = north.index[i] + 1ull, ne = north.index[i + 1] + 1ull;
      char* p = out.Reserve(96);
      *p++ = 'f';
      *p++ = ' ';
      p = PutUnsigned(p, sw);
      *p++ = ' ';
      p = PutUnsigned(p, se);
      *p++ = ' ';
      p = PutUnsigned(p, ne);
      *p++ = '\n';
      *p++ = 'f';
      *p++ = ' ';
      p = PutUnsigned(p, sw);
      *p++ = ' ';
      p = PutUnsigned(p, ne);
      *p++ = ' ';
      p = PutUnsigned(p, nw);
      *p++ = '\n';
      out.Commit(p);
    }
  }
  if (!rows.aborted() && rows.failure().empty() && !out.failed()) rows.MarkComplete();
  out.Flush();
  return rows.Result(out);
}

}  // namespace tolven::mesh
