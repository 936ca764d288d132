#!/usr/bin/python3
"""Reads a DXF file that tolven-convert wrote with ezdxf and checks what we wrote.

usage: check_dxf.py FILE faces|bezier LAYER(UTF-8) COUNT [M N]
COUNT is the number of 3DFACE entities, or of mesh vertices. Exits non-zero on any mismatch.
"""
import sys

import ezdxf
from ezdxf.audit import Auditor


def fail(text):
    print("check_dxf: " + text, file=sys.stderr)
    sys.exit(1)


def main():
    path, kind, layer, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    # The files hold cp932 text and no header that says so.
    doc = ezdxf.readfile(path, encoding="cp932")
    msp = doc.modelspace()
    if kind == "faces":
        faces = msp.query("3DFACE")
        if len(faces) != count:
            fail(f"{len(faces)} faces, expected {count}")
        first = faces[0]
        if first.dxf.layer != layer:
            fail(f"layer {first.dxf.layer!r}, expected {layer!r}")
        v0, v1, v2, v3 = (first.dxf.get(f"vtx{i}") for i in range(4))
        if (v0.x, v0.y) != (0.0, 0.0) or v1.y != 0.0 or v2.y >= 0.0 or v1.x <= 0.0:
            fail(f"first face corners {v0} {v1} {v2} {v3}")
        if (v1.x, v1.y) != (v2.x, 0.0) or (v3.x, v3.y) != (0.0, v2.y):
            fail(f"first face is not an axis-aligned cell: {v0} {v1} {v2} {v3}")
    else:
        m, n = int(sys.argv[5]), int(sys.argv[6])
        meshes = msp.query("POLYLINE")
        if len(meshes) != 1:
            fail(f"{len(meshes)} polylines, expected 1")
        mesh = meshes[0]
        if not mesh.is_poly_face_mesh and not mesh.is_polygon_mesh:
            fail("not a polygon mesh")
        if (mesh.dxf.m_count, mesh.dxf.n_count, mesh.dxf.smooth_type) != (m, n, 8):
            fail(f"mesh {mesh.dxf.m_count} x {mesh.dxf.n_count} type {mesh.dxf.smooth_type}")
        if len(mesh.vertices) != count:
            fail(f"{len(mesh.vertices)} vertices, expected {count}")
        if mesh.dxf.layer != layer:
            fail(f"layer {mesh.dxf.layer!r}, expected {layer!r}")
        first, third = mesh.vertices[0].dxf.location, mesh.vertices[2].dxf.location
        if (first.x, first.y) != (0.0, 0.0) or third.x <= 0.0 or third.y != 0.0:
            fail(f"first vertices {first} {third}")
    auditor = doc.audit()
    if auditor.has_errors:
        auditor.print_error_report()
        fail(f"{len(auditor.errors)} audit errors")
    print(f"check_dxf: {path}: {count} {'faces' if kind == 'faces' else 'vertices'}, layer {layer}, audit clean")


if __name__ == "__main__":
    main()
