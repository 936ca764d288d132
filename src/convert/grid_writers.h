// The mesh writers as the format table calls them: one signature for every format of grid rows.
#pragma once

#include "convert/formats.h"

namespace tolven::convert {

// Reads dxf_mesh and layer from the options. The parameters must equal GridRowsWriter's exactly: a
// plain function pointer converts none of them, so a change here has to be made to that type and
// its other functions too.
mesh::MeshResult WriteDxfRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions& options);
// Reads solid_base alone; an empty one means that no base was asked for.
mesh::MeshResult WriteStlRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions& options);
// Ignores the options, as WriteGlbRows does.
mesh::MeshResult WriteObjRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions& options);
mesh::MeshResult WriteGlbRows(OutputSink& sink, mesh::TerrainRows& rows,
                              const mesh::Placement& placement, const WriteOptions& options);

// The writers of a simplified surface (or the full grid's triangulation, for LandXML).
mesh::MeshResult WriteDxfMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions& options);
// Has TriangleMeshWriter's parameters, with the mesh const where the rows above are not.
mesh::MeshResult WriteStlMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions& options);
mesh::MeshResult WriteObjMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions& options);
mesh::MeshResult WriteGlbMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                              const mesh::Placement& placement, const WriteOptions& options);
// Reads only name from the options, and has no counterpart among the grid row writers above.
mesh::MeshResult WriteLandXmlMesh(OutputSink& sink, const mesh::TriangleMesh& mesh,
                                  const mesh::Placement& placement, const WriteOptions& options);

}  // namespace tolven::convert
