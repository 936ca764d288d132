// DXF R12 of a triangle mesh: 3DFACEs, or polyface meshes split where a mesh would pass the
// vertex limit.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dxf/dxf_lines.h"
#include "mesh/dxf/dxf_text.h"
#include "mesh/mesh_result.h"
#include "mesh/tin/tin_writers.h"
#include "output/number_text.h"
#include "output/output_stream.h"

namespace tolven::mesh {
namespace {

using dxf_text::Group;
using dxf_text::Metres;
using dxf_text::Put;

inline char* PutCorner(char* p, const char* codes, double x, double y, double z) {
  // codes: " 10\r\n 20\r\n 30\r\n", five characters each.
  p = Put(p, std::string_view(codes, 5));
  p = PutMillimetres(p, x);
  p = Put(p, "\r\n");
  p = Put(p, std::string_view(codes + 5, 5));
  p = PutMillimetres(p, y);
  p = Put(p, "\r\n");
  p = Put(p, std::string_view(codes + 10, 5));
  p = PutMillimetres(p, z);
  return Put(p, "\r\n");
}

std::string Header(const TriangleMesh& mesh, const Placement& placement, const std::string& layer) {
  std::string text;
  // Comment groups, which readers skip: how the grid was placed and how it was simplified.
  text += Group(999, "tolven-convert terrain " + PlacementText(placement));
  text += Group(999, "tolven-convert TIN: " + TinText(mesh));
  text += Group(0, "SECTION") + Group(2, "HEADER");
  text += Group(9, "$ACADVER") + Group(1, "AC1009");
  text += Group(9, "$DWGCODEPAGE") + Group(3, "ANSI_932");
  text += Group(9, "$INSUNITS") + Group(70, "6");  // metres
  text += Group(9, "$EXTMIN") + Group(10, Metres(mesh.min[0])) + Group(20, Metres(mesh.min[1])) +
          Group(30, Metres(mesh.min[2]));
  text += Group(9, "$EXTMAX") + Group(10, Metres(mesh.max[0])) + Group(20, Metres(mesh.max[1])) +
          Group(30, Metres(mesh.max[2]));
  text += dxf_text::TablesToEntities(layer);
  return text;
}

void WriteFaces(OutputStream& out, const TriangleMesh& mesh, const std::string& layer_line) {
  for (const auto& t : mesh.triangles) {
    char* p = out.Room(layer_line.size() + 320);
    p = Put(p, "  0\r\n3DFACE\r\n");
    p = Put(p, layer_line);
    p = PutCorner(p, " 10\r\n 20\r\n 30\r\n", mesh.x[t[0]], mesh.y[t[0]], mesh.z[t[0]]);
    p = PutCorner(p, " 11\r\n 21\r\n 31\r\n", mesh.x[t[1]], mesh.y[t[1]], mesh.z[t[1]]);
    p = PutCorner(p, " 12\r\n 22\r\n 32\r\n", mesh.x[t[2]], mesh.y[t[2]], mesh.z[t[2]]);
    // A triangle: the fourth corner repeats the third.
    p = PutCorner(p, " 13\r\n 23\r\n 33\r\n", mesh.x[t[2]], mesh.y[t[2]], mesh.z[t[2]]);
    out.Commit(p);
  }
}

// Polyface meshes of consecutive triangles, each up to kPolyfaceMaxVertices vertices of its own.
void WritePolyfaces(OutputStream& out, const TriangleMesh& mesh, const std::string& layer_line) {
  std::size_t first = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> local;
  std::vector<std::uint32_t> order;
  while (first < mesh.triangles.size()) {
    local.clear();
    order.clear();
    std::size_t last = first;
    for (; last < mesh.triangles.size(); ++last) {
      int fresh = 0;
      for (const std::uint32_t v : mesh.triangles[last]) fresh += local.count(v) == 0 ? 1 : 0;
      if (order.size() + static_cast<std::size_t>(fresh) > kPolyfaceMaxVertices) break;
      for (const std::uint32_t v : mesh.triangles[last]) {
        if (local.try_emplace(v, static_cast<std::uint32_t>(order.size() + 1)).second)
          order.push_back(v);
      }
    }
    out.Append(Group(0, "POLYLINE") + layer_line + Group(66, "1") + Group(10, "0.0") +
               Group(20, "0.0") + Group(30, "0.0") + Group(70, "64") +
               Group(71, std::to_string(order.size())) + Group(72, std::to_string(last - first)));
    for (const std::uint32_t v : order) {
      char* p = out.Room(layer_line.size() + 120);
      p = Put(p, "  0\r\nVERTEX\r\n");
      p = Put(p, layer_line);
      p = PutCorner(p, " 10\r\n 20\r\n 30\r\n", mesh.x[v], mesh.y[v], mesh.z[v]);
      p = Put(p, " 70\r\n192\r\n");
      out.Commit(p);
    }
    for (std::size_t t = first; t < last; ++t) {
      char* p = out.Room(layer_line.size() + 160);
      p = Put(p, "  0\r\nVERTEX\r\n");
      p = Put(p, layer_line);
      p = Put(p, " 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 70\r\n128\r\n");
      static constexpr std::string_view kCodes[3] = {" 71\r\n", " 72\r\n", " 73\r\n"};
      for (int k = 0; k < 3; ++k) {
        p = Put(p, kCodes[k]);
        p = PutUnsigned(p, local[mesh.triangles[t][static_cast<std::size_t>(k)]]);
        p = Put(p, "\r\n");
      }
      out.Commit(p);
    }
    out.Append(Group(0, "SEQEND") + layer_line);
    first = last;
  }
}

}  // namespace

MeshResult WriteDxfTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement,
                       const MeshDxfOptions& options) {
  if (options.mesh == DxfMesh::kBezier) {
    return {MeshStatus::kRefused,
            {"--mesh bezier is a grid of points and cannot hold a simplified surface: use --mesh "
             "faces or polyface",
             {},
             {}}};
  }
  const std::string layer = dxf::LayerName(options.layer, dxf::LayerNameRule::kTableEntry);
  const std::string layer_line = Group(8, layer);
  OutputStream out(sink);
  out.Append(Header(mesh, placement, layer));
  if (options.mesh == DxfMesh::kPolyface)
    WritePolyfaces(out, mesh, layer_line);
  else
    WriteFaces(out, mesh, layer_line);
  out.Append(Group(0, "ENDSEC") + Group(0, "EOF"));
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
