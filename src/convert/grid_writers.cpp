/*
 * Fits the mesh writers to the format table's two function-pointer types, one fed by grid rows and
 * one by a triangle mesh. Each function hands sink, geometry and placement straight on, picks out
 * of WriteOptions just what its writer takes, and returns the writer's result unchanged. Nothing
 * is kept between calls.
 */
#include "convert/grid_writers.h"

#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/gltf/glb_writer.h"
#include "mesh/obj/obj_writer.h"
#include "mesh/stl/stl_writer.h"
#include "mesh/tin/tin_writers.h"

namespace tolven::convert {

mesh::MeshResult WriteDxfRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions& options) {
  // The braces fill the writer's options by position, so the mesh kind has to stay ahead of the
  // layer name.
  return mesh::WriteMeshDxf(sink, rows, placement, {options.dxf_mesh, options.layer});
}

mesh::MeshResult WriteStlRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions& options) {
  // Passed on still as an optional, so that no base and a base of depth 0 stay different.
  return mesh::WriteStl(sink, rows, placement, {options.solid_base});
}

// The options go unnamed because none reach this writer; the parameter stays to match
// GridRowsWriter.
mesh::MeshResult WriteObjRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions&) {
  return mesh::WriteObj(sink, rows, placement);
}

mesh::MeshResult WriteGlbRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions&) {
  return mesh::WriteGlb(sink, rows, placement);
}

mesh::MeshResult WriteDxfMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions& options) {
  // The same two options as WriteDxfRows, so a simplified DXF keeps the requested mesh kind and
  // layer.
  return mesh::WriteDxfTin(sink, mesh, placement, {options.dxf_mesh, options.layer});
}

mesh::MeshResult WriteStlMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions&) {
  return mesh::WriteStlTin(sink, mesh, placement);
}

mesh::MeshResult WriteObjMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions&) {
  return mesh::WriteObjTin(sink, mesh, placement);
}

mesh::MeshResult WriteGlbMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions&) {
  return mesh::WriteGlbTin(sink, mesh, placement);
}

mesh::MeshResult WriteLandXmlMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                                  const mesh::Placement& placement, const WriteOptions& options) {
  // The one adapter here that reads options.name.
  return mesh::WriteLandXml(sink, mesh, placement, options.name);
}

}  // namespace tolven::convert
