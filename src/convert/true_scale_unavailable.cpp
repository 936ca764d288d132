// The true-scale formats of a build without PROJ (nor the FGD DEM readers): their rows stay in
// the table, and every request for one is refused saying why (raster_unavailable.cpp refuses the
// raster ones).
#include "convert/export.h"
#include "convert/export_steps.h"
#include "convert/grid_writers.h"

namespace tolven::convert {
namespace {

// Supplies the true-scale entry points and grid writers in a form that links but produces no
// output. The row and mesh writers all return the one refusal built here, while the export entry
// point reports through Refused with its own wording, which names the option and the reason. No
// state is kept, so calls may come in any order.
mesh::MeshResult Unavailable() {
  return {mesh::MeshStatus::kRefused, {"this build has no true-scale outputs", {}, {}}};
}

}  // namespace

// Constant for the whole run, so the answer can be asked for before any export and needs no
// request.
bool TrueScaleFormatsAvailable() { return false; }

// The request and host stay unnamed because neither is read: the refusal is the same whatever was
// asked for, and only the outcome is passed on.
ExportEnd RunTrueScaleExport(const ExportRequest&, OutputHost&, ExportOutcome& outcome) {
  return Refused(outcome,
                 "this build has no true-scale outputs (--format): it was built without PROJ");
}

// Refuses before touching its arguments: no byte reaches the sink and no row is pulled, so an
// empty grid gets the same result as a full one.
mesh::MeshResult WriteDxfRows(OutputSink&, mesh::TerrainRows&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteStlRows(OutputSink&, mesh::TerrainRows&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteObjRows(OutputSink&, mesh::TerrainRows&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteGlbRows(OutputSink&, mesh::TerrainRows&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
// The mesh is not inspected either, so one without triangles is refused, not reported as an empty
// success.
mesh::MeshResult WriteDxfMesh(OutputSink&, const mesh::TriangleMesh&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteStlMesh(OutputSink&, const mesh::TriangleMesh&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteObjMesh(OutputSink&, const mesh::TriangleMesh&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteGlbMesh(OutputSink&, const mesh::TriangleMesh&, const mesh::Placement&,
                              const WriteOptions&) {
  return Unavailable();
}
mesh::MeshResult WriteLandXmlMesh(OutputSink&, const mesh::TriangleMesh&, const mesh::Placement&,
                                  const WriteOptions&) {
  return Unavailable();
}

}  // namespace tolven::convert
