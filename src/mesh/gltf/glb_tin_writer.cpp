// Binary glTF 2.0 of a triangle mesh: interleaved positions and normals, then 32-bit indices.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/gltf/glb_text.h"
#include "mesh/mesh_result.h"
#include "mesh/tin/tin_writers.h"
#include "output/output_stream.h"

namespace tolven::mesh {
namespace {

using glb_text::kBinChunk;
using glb_text::kJsonChunk;
using glb_text::kMagic;
using glb_text::Number;

}  // namespace

// Writes a triangle mesh as one .glb in a single forward pass. Counts and bounds are taken from
// the mesh first, because the JSON and both length fields go out before any geometry; the JSON is
// then built and padded, and the total computed from it. After the headers the mesh is read twice
// in chunks, vertices and then triangles, each chunk converted and appended at once. A mesh that
// is too large is refused before anything reaches the output.
MeshResult WriteGlbTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement) {
  const std::uint64_t vertices = mesh.vertex_count();
  const std::uint64_t index_count = mesh.triangle_count() * 3;
  const std::uint64_t vertex_bytes = vertices * 24;
  const std::uint64_t index_bytes = index_count * 4;
  if (vertices > 0xffffffffu || vertex_bytes + index_bytes > 0xffffffffu - 4096)
    return {MeshStatus::kRefused, {"the surface is too large for one glTF buffer", {}, {}}};

  // The bounds as float32 holds them, in glTF axes.
  float low[3], high[3];
  // glTF's z is minus north, so the negation also swaps the ends of the range: north from 10 to 50
  // gives z from -50 to -10. Rounding to float keeps order, so the bounds are rounded in the same
  // way as the positions below.
  for (int k = 0; k < 3; ++k) {
    const int axis = k == 0 ? 0 : k == 1 ? 2 : 1;
    low[k] = static_cast<float>(k == 2 ? -mesh.max[axis] : mesh.min[axis]);
    high[k] = static_cast<float>(k == 2 ? -mesh.min[axis] : mesh.max[axis]);
  }
  // Nine significant digits bring a float32 back exactly, so the bounds in the JSON equal the
  // floats meant.
  auto vec3 = [](const float* v) {
    char text[96];
    std::snprintf(text, sizeof text, "[%.9g,%.9g,%.9g]", static_cast<double>(v[0]),
                  static_cast<double>(v[1]), static_cast<double>(v[2]));
    return std::string(text);
  };
  const std::string extras =
      "{\"crs\":" + glb_text::JsonString("EPSG:" + std::to_string(placement.epsg_code)) +
      ",\"crs_name\":" + glb_text::JsonString(placement.crs_name) + ",\"origin\":[" +
      Number(placement.origin.east, "%.3f") + "," + Number(placement.origin.north, "%.3f") +
      "],\"axes\":\"x east, y up, z south; metres from the origin\",\"transformation\":" +
      glb_text::JsonString(placement.operation_name) +
      ",\"placement\":" + glb_text::JsonString(PlacementText(placement)) +
      ",\"surface\":" + glb_text::JsonString(TinText(mesh)) +
      (mesh.bound ? ",\"max_error_bound\":" + Number(*mesh.bound, "%.9g") +
                        ",\"max_error_reached\":" + Number(mesh.max_error, "%.9g")
                  : std::string()) +
      "}";
  // Positions and normals share the first view, 12 bytes apart in each 24-byte record; the indices
  // start where the vertices end. With 4 vertices and 2 triangles the first view has 96 bytes and
  // the second 24 bytes from offset 96.
  std::string json =
      glb_text::JsonUpToBufferViews(extras, vertex_bytes + index_bytes) +
      "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(vertex_bytes) +
      ",\"byteStride\":24,\"target\":34962},{\"buffer\":0,\"byteOffset\":" +
      std::to_string(vertex_bytes) + ",\"byteLength\":" + std::to_string(index_bytes) +
      ",\"target\":34963}],\"accessors\":[{\"bufferView\":0,\"byteOffset\":0,"
      "\"componentType\":5126,\"count\":" +
      std::to_string(vertices) + ",\"type\":\"VEC3\",\"min\":" + vec3(low) +
      ",\"max\":" + vec3(high) +
      "},{\"bufferView\":0,\"byteOffset\":12,\"componentType\":5126,\"count\":" +
      std::to_string(vertices) +
      ",\"type\":\"VEC3\"},{\"bufferView\":1,\"byteOffset\":0,\"componentType\":5125,\"count\":" +
      std::to_string(index_count) + ",\"type\":\"SCALAR\"}]}";
  while (json.size() % 4 != 0) json += ' ';
  const std::uint64_t bin_bytes = vertex_bytes + index_bytes;  // a multiple of 4
  // Counts the JSON with its padding, so it has to follow the loop above: 1000 bytes of JSON and
  // 120 of geometry make 1148.
  const std::uint64_t total = 12 + 8 + json.size() + 8 + bin_bytes;

  OutputStream out(sink);
  out.ExpectSize(total);
  out.AppendValue(kMagic);
  out.AppendValue(std::uint32_t{2});
  out.AppendValue(static_cast<std::uint32_t>(total));
  out.AppendValue(static_cast<std::uint32_t>(json.size()));
  out.AppendValue(kJsonChunk);
  out.Append(json);
  out.AppendValue(static_cast<std::uint32_t>(bin_bytes));
  out.AppendValue(kBinChunk);
  // Float positions as glTF reads them, y up and z south; area-weighted vertex normals in the
  // same axes.
  bool read = mesh.ReadVertices(true, [&out](std::span<const PlacedVertex> chunk) {
    for (const PlacedVertex& v : chunk) {
      const double* n = v.normal;
      const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // A normal of zero length would divide by zero; it is written as straight up (0, 1, 0)
      // instead.
      const double scale = length > 0 ? 1.0 / length : 0.0;
      // A point 3 east, 5 north and 2 up becomes (3, 2, -5). Field order and size must match the
      // stride and offsets in the JSON.
      const float record[6] = {static_cast<float>(v.x),
                               static_cast<float>(v.z),
                               static_cast<float>(-v.y),
                               static_cast<float>(n[0] * scale),
                               static_cast<float>(length > 0 ? n[2] * scale : 1.0),
                               static_cast<float>(-n[1] * scale)};
      out.Append(record, sizeof record);
    }
  });
  // Counter-clockwise seen from above stays counter-clockwise seen from +y in glTF's axes.
  read = read && mesh.ReadTriangles([&out](std::span<const PlacedTriangle> chunk) {
    // The change of axes is a rotation, not a mirroring, so the corners keep their order.
    for (const PlacedTriangle& t : chunk) out.Append(t.v, sizeof t.v);
  });
  if (!read) return {MeshStatus::kWriteFailed, {mesh.read_failure(), {}, {}}};
  // Appends above go unchecked; a failed output is reported here.
  if (!out.Close()) return {MeshStatus::kWriteFailed, out.failure()};
  return {MeshStatus::kComplete, {}};
}

}  // namespace tolven::mesh
