// The writers of a triangle mesh (a simplified surface, or the full grid's triangulation), one
// for each mesh format, in the format's folder. Each states in its header or comments how the
// surface was made (TinText) besides the placement.
#pragma once

#include "mesh/dxf/mesh_dxf_writer.h"
#include "mesh/tin/triangle_mesh.h"
#include "output/output_sink.h"

namespace tolven::mesh {

// Binary STL: the header's 80 bytes name the bound and the largest error.
MeshResult WriteStlTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement);
// Wavefront OBJ: x east, y north, z up, metres from the origin; 1-based shared vertices.
MeshResult WriteObjTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement);
// Binary glTF 2.0: y up, z south; area-weighted vertex normals; the bound in the extras.
MeshResult WriteGlbTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement);
// DXF R12: 3DFACEs, or polyface meshes of at most kPolyfaceMaxVertices vertices each (bezier is
// refused: a polygon mesh is a grid).
MeshResult WriteDxfTin(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement,
                       const MeshDxfOptions& options);

// LandXML 1.2: one TIN surface, points "northing easting elevation" in the zone's absolute
// coordinates (the origin added back), ids from 1, faces counter-clockwise seen from above.
MeshResult WriteLandXml(OutputSink& sink, const TriangleMesh& mesh, const Placement& placement,
                        const std::string& name);

// The J-LandXML names of a placement's zone: horizontalDatum ("JGD2011", "JGD2000", "TD" for the
// Tokyo datum) and horizontalCoordinateSystemName ("9(X,Y)"); empty when the EPSG code is no
// Japan Plane Rectangular zone.
struct JapanZoneNames {
  std::string datum;
  std::string zone;
};
JapanZoneNames JapanZoneOf(int epsg_code);

}  // namespace tolven::mesh
