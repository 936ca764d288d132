// DXF R12 of a triangle mesh: 3DFACEs, or polyface meshes split where a mesh would pass the
// vertex limit.
#include <array>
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
using dxf_text::PutCorner;

// Writes everything before the first entity. The extents come from the mesh's stored bounds, so no
// triangle is read for them. TablesToEntities first closes the HEADER section and ends with
// ENTITIES open; WriteDxfTin closes that after the last entity.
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

// Writes each triangle on its own, repeating shared corners, so nothing is held between chunks.
// The result is false when the triangles could not be read.
bool WriteFaces(OutputStream& out, const TriangleMesh& mesh, const std::string& layer_line) {
  return mesh.ReadTriangles([&](std::span<const PlacedTriangle> chunk) {
    for (const PlacedTriangle& t : chunk) {
      char* p = out.Room(layer_line.size() + 320);
      p = Put(p, "  0\r\n3DFACE\r\n");
      p = Put(p, layer_line);
      p = PutCorner(p, " 10\r\n 20\r\n 30\r\n", t.p[0][0], t.p[0][1], t.p[0][2]);
      p = PutCorner(p, " 11\r\n 21\r\n 31\r\n", t.p[1][0], t.p[1][1], t.p[1][2]);
      p = PutCorner(p, " 12\r\n 22\r\n 32\r\n", t.p[2][0], t.p[2][1], t.p[2][2]);
      // A triangle: the fourth corner repeats the third.
      p = PutCorner(p, " 13\r\n 23\r\n 33\r\n", t.p[2][0], t.p[2][1], t.p[2][2]);
      out.Commit(p);
    }
  });
}

// Polyface meshes of consecutive triangles, each up to kPolyfaceMaxVertices vertices of its own:
// a mesh's vertices and faces are held until the next triangle would pass the limit.
class Polyfaces {
 public:
  // Both arguments are kept as references and must outlive this object.
  Polyfaces(OutputStream& out, const std::string& layer_line)
      : out_(out), layer_line_(layer_line) {}

  void Add(const PlacedTriangle& t) {
    int fresh = 0;
    // Counts the corners this mesh does not hold yet, so the limit is tested before anything is
    // added and no triangle is split between two meshes.
    for (const std::uint32_t v : t.v) fresh += local_.count(v) == 0 ? 1 : 0;
    // A mesh may hold exactly the limit. After a flush the map is empty, so all the triangle's
    // corners are entered again in the new mesh, even those the last one had.
    if (corners_.size() + static_cast<std::size_t>(fresh) > kPolyfaceMaxVertices) Flush();
    std::array<std::uint32_t, 3>& face = faces_.emplace_back();
    for (int k = 0; k < 3; ++k) {
      // Numbers start at 1 in order of first use, matching the order in which Flush writes the
      // corners. Triangles 7, 9, 4 and 9, 4, 12 become faces 1, 2, 3 and 2, 3, 4 over four
      // corners. An index already present keeps its number.
      const auto [at, added] =
          local_.try_emplace(t.v[k], static_cast<std::uint32_t>(corners_.size() + 1));
      if (added) corners_.push_back({t.p[k][0], t.p[k][1], t.p[k][2]});
      face[static_cast<std::size_t>(k)] = at->second;
    }
  }

  // Writes the mesh held, if any.
  void Flush() {
    // Keeps an empty mesh out of the file, both for a surface without triangles and when the first
    // triangle arrives.
    if (faces_.empty()) return;
    // The header states the vertex and face counts ahead of the records, which is why a whole mesh
    // is held in memory before any of it is written.
    out_.Append(Group(0, "POLYLINE") + layer_line_ + Group(66, "1") + Group(10, "0.0") +
                Group(20, "0.0") + Group(30, "0.0") + Group(70, "64") +
                Group(71, std::to_string(corners_.size())) +
                Group(72, std::to_string(faces_.size())));
    for (const auto& c : corners_) {
      char* p = out_.Room(layer_line_.size() + 120);
      p = Put(p, "  0\r\nVERTEX\r\n");
      p = Put(p, layer_line_);
      p = PutCorner(p, " 10\r\n 20\r\n 30\r\n", c[0], c[1], c[2]);
      p = Put(p, " 70\r\n192\r\n");
      out_.Commit(p);
    }
    // Face records must follow all the vertices: they refer to them by position in this polyline.
    // Their own coordinates are zero and carry no geometry.
    for (const auto& face : faces_) {
      char* p = out_.Room(layer_line_.size() + 160);
      p = Put(p, "  0\r\nVERTEX\r\n");
      p = Put(p, layer_line_);
      p = Put(p, " 10\r\n0.0\r\n 20\r\n0.0\r\n 30\r\n0.0\r\n 70\r\n128\r\n");
      static constexpr std::string_view kCodes[3] = {" 71\r\n", " 72\r\n", " 73\r\n"};
      for (std::size_t k = 0; k < 3; ++k) {
        p = Put(p, kCodes[k]);
        p = PutUnsigned(p, face[k]);
        p = Put(p, "\r\n");
      }
      out_.Commit(p);
    }
    out_.Append(Group(0, "SEQEND") + layer_line_);
    // All three are emptied together, since the map's numbers are positions in corners_ and the
    // faces use those numbers.
    local_.clear();
    corners_.clear();
    faces_.clear();
  }

 private:
  OutputStream& out_;
  const std::string& layer_line_;
  std::unordered_map<std::uint32_t, std::uint32_t> local_;  // the surface's index: the mesh's
  std::vector<std::array<double, 3>> corners_;
  std::vector<std::array<std::uint32_t, 3>> faces_;
};

bool WritePolyfaces(OutputStream& out, const TriangleMesh& mesh, const std::string& layer_line) {
  Polyfaces meshes(out, layer_line);
  const bool read = mesh.ReadTriangles([&meshes](std::span<const PlacedTriangle> chunk) {
    for (const PlacedTriangle& t : chunk) meshes.Add(t);
  });
  // Add flushes only when the next triangle would not fit, so the last mesh is still held here.
  // After a failed read this writes what was gathered, and the caller still reports the failure.
  meshes.Flush();
  return read;
}

}  // namespace

MeshResult WriteDxfTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement,
                       const MeshDxfOptions& options) {
  // Refused before the stream is made, so nothing is written.
  if (options.mesh == DxfMesh::kBezier) {
    return {MeshStatus::kRefused,
            {"--mesh bezier is a grid of points and cannot hold a simplified surface: use --mesh "
             "faces or polyface",
             {},
             {}}};
  }
  // The cleaned name goes into both the layer table and every entity's layer line, so the two
  // agree.
  const std::string layer = dxf::LayerName(options.layer, dxf::LayerNameRule::kTableEntry);
  const std::string layer_line = Group(8, layer);
  OutputStream out(sink);
  out.Append(Header(mesh, placement, layer));
  const bool read = options.mesh == DxfMesh::kPolyface ? WritePolyfaces(out, mesh, layer_line)
                                                       : WriteFaces(out, mesh, layer_line);
  // A failed read returns before the closing groups are added, with the mesh's own reason.
  if (!read) return {MeshStatus::kWriteFailed, {mesh.read_failure(), {}, {}}};
  out.Append(Group(0, "ENDSEC") + Group(0, "EOF"));
  // Completion is reported only after Close succeeds; otherwise the stream's failure is the
  // message.
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
