#!/usr/bin/python3
"""Reads the true-scale outputs of tolven-convert with readers of their own and checks them.

usage:
  check_mesh.py dxf FILE LAYER faces|polyface|bezier FACES
      ezdxf: audit without errors, the layer name decoded from $DWGCODEPAGE, header, limits
      of each mesh entity and the number of faces.
  check_mesh.py stl FILE TRIANGLES|- [solid]
      a plain struct parse: the header's count matches the records; with solid, every edge
      is used exactly twice (watertight) and in opposite directions (consistently oriented).
  check_mesh.py points OBJ EPSG LAT0 LON0 DLAT DLON ROWS COLUMNS
      cs2cs places a few grid points (point (r, c) at LAT0 - r DLAT, LON0 + c DLON on the Tokyo
      datum); the OBJ's vertices plus its written origin must agree within 2 mm.
  check_mesh.py counts OBJ GLB STL
      prints "vertices faces" of the OBJ, and checks that the glTF accessors and the STL
      header count the same.
Exits non-zero on any mismatch.
"""
import json
import struct
import subprocess
import sys
from collections import Counter


def fail(text):
    print("check_mesh: " + text, file=sys.stderr)
    sys.exit(1)


def check_dxf(path, layer, kind, faces):
    import ezdxf
    doc = ezdxf.readfile(path)  # no encoding given: ezdxf must take it from $DWGCODEPAGE
    if doc.dxfversion != "AC1009":
        fail(f"version {doc.dxfversion}")
    if doc.header.get("$DWGCODEPAGE") != "ANSI_932" or doc.header.get("$INSUNITS") != 6:
        fail(f"header {doc.header.get('$DWGCODEPAGE')} {doc.header.get('$INSUNITS')}")
    if layer not in doc.layers:
        fail(f"layer {layer!r} not in the layer table: {[l.dxf.name for l in doc.layers]}")
    auditor = doc.audit()
    if auditor.has_errors:
        auditor.print_error_report()
        fail(f"{len(auditor.errors)} audit errors")
    msp = doc.modelspace()
    lo, hi = doc.header["$EXTMIN"], doc.header["$EXTMAX"]
    counted = 0
    if kind == "faces":
        entities = msp.query("3DFACE")
        counted = len(entities)
        points = [v for e in entities for v in e.wcs_vertices()]
    else:
        entities = msp.query("POLYLINE")
        points = []
        for mesh in entities:
            if kind == "polyface":
                if not mesh.is_poly_face_mesh:
                    fail("not a polyface mesh")
                vertices = [v for v in mesh.vertices if v.is_poly_face_mesh_vertex]
                if len(vertices) > 32767:
                    fail(f"a polyface of {len(vertices)} vertices")
                counted += sum(1 for v in mesh.vertices if v.is_face_record)
                points += [v.dxf.location for v in vertices]
            else:
                if not mesh.is_polygon_mesh or mesh.dxf.smooth_type != 8:
                    fail("not a Bezier polygon mesh")
                m, n = mesh.dxf.m_count, mesh.dxf.n_count
                if m > 256 or n > 256 or len(mesh.vertices) != m * n:
                    fail(f"a polygon mesh of {m} x {n} with {len(mesh.vertices)} vertices")
                counted += (m - 1) * (n - 1)
                points += [v.dxf.location for v in mesh.vertices]
    for e in entities:
        if e.dxf.layer != layer:
            fail(f"entity on layer {e.dxf.layer!r}, expected {layer!r}")
    if counted != faces:
        fail(f"{counted} faces, expected {faces}")
    for axis in range(3):
        low = min(p[axis] for p in points)
        high = max(p[axis] for p in points)
        if abs(low - lo[axis]) > 0.0015 or abs(high - hi[axis]) > 0.0015:
            fail(f"axis {axis}: points {low}..{high}, header extents {lo[axis]}..{hi[axis]}")
    print(f"check_mesh: {path}: ezdxf audit clean, layer {layer}, {len(entities)} entities, "
          f"{counted} faces, extents {tuple(lo)} - {tuple(hi)}")


def read_stl(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:5] == b"solid":
        fail("the binary STL header begins with 'solid'")
    count = struct.unpack_from("<I", data, 80)[0]
    if len(data) != 84 + 50 * count:
        fail(f"{len(data)} bytes for {count} triangles")
    triangles = []
    for i in range(count):
        values = struct.unpack_from("<12f", data, 84 + 50 * i)
        triangles.append((values[3:6], values[6:9], values[9:12]))
    return data[:80], triangles


def check_stl(path, expected, solid):
    header, triangles = read_stl(path)
    if expected != "-" and len(triangles) != int(expected):
        fail(f"{len(triangles)} triangles, expected {expected}")
    if solid:
        directed = Counter()
        for a, b, c in triangles:
            for p, q in ((a, b), (b, c), (c, a)):
                directed[(p, q)] += 1
        for (p, q), n in directed.items():
            if n != 1 or directed.get((q, p)) != 1:
                fail(f"edge {p} -> {q} used {n} times, reversed {directed.get((q, p))} times")
    print(f"check_mesh: {path}: {len(triangles)} triangles"
          f"{', every edge used twice in opposite directions' if solid else ''}; "
          f"header {header.rstrip(bytes(1)).decode('ascii')[:60]}...")


def read_obj(path):
    origin, vertices, faces = None, [], 0
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("v "):
                vertices.append(tuple(float(x) for x in line.split()[1:4]))
            elif line.startswith("f "):
                faces += 1
                for index in line.split()[1:]:
                    if not 1 <= int(index) <= len(vertices):
                        fail(f"face {line.strip()} before its vertices")
            elif line.startswith("# origin "):
                origin = tuple(float(x) for x in line.split()[2:4])
    if origin is None:
        fail("no origin comment")
    return origin, vertices, faces


def check_points(path, epsg, lat0, lon0, dlat, dlon, rows, columns):
    origin, vertices, _ = read_obj(path)
    if len(vertices) != rows * columns:
        fail(f"{len(vertices)} vertices, expected {rows} x {columns} (no holes)")
    picks = [(0, 0), (rows - 1, 0), (0, columns - 1), (rows - 1, columns - 1),
             (rows // 2, columns // 3), (rows // 3 + 1, columns - 2)]
    text = "".join(f"{lat0 - r * dlat:.12f} {lon0 + c * dlon:.12f}\n" for r, c in picks)
    out = subprocess.run(["cs2cs", "-d", "4", "EPSG:4301", f"EPSG:{epsg}"], input=text,
                         capture_output=True, text=True, check=True).stdout.split("\n")
    for (r, c), line in zip(picks, out):
        # Japan Plane Rectangular zones give northing (X) first, then easting (Y).
        north, east = (float(v) for v in line.split()[:2])
        x, y, _ = vertices[r * columns + c]
        dx, dy = x + origin[0] - east, y + origin[1] - north
        if abs(dx) > 0.002 or abs(dy) > 0.002:
            fail(f"point ({r}, {c}): ours {x + origin[0]:.4f} {y + origin[1]:.4f}, "
                 f"cs2cs {east} {north}")
    print(f"check_mesh: {path}: {len(picks)} points agree with cs2cs EPSG:4301 -> EPSG:{epsg} "
          f"within 2 mm")


def check_counts(obj, glb, stl):
    _, vertices, faces = read_obj(obj)
    with open(glb, "rb") as f:
        data = f.read()
    magic, version, total = struct.unpack_from("<III", data, 0)
    json_length, json_type = struct.unpack_from("<II", data, 12)
    if (magic, version, total, json_type) != (0x46546C67, 2, len(data), 0x4E4F534A):
        fail(f"glb header {magic:x} {version} {total} ({len(data)} bytes)")
    gltf = json.loads(data[20:20 + json_length])
    bin_length, bin_type = struct.unpack_from("<II", data, 20 + json_length)
    if bin_type != 0x004E4942 or bin_length != gltf["buffers"][0]["byteLength"]:
        fail("glb BIN chunk")
    position, normal, indices = gltf["accessors"]
    if position["count"] != len(vertices) or indices["count"] != 3 * faces:
        fail(f"glb {position['count']} vertices {indices['count']} indices, "
             f"obj {len(vertices)} {faces}")
    if "origin" not in gltf["nodes"][0].get("extras", {}):
        fail("no origin in the node's extras")
    # The accessor's bounds are those of the vertices: the OBJ's, in glTF's axes (y up, z south).
    axes = [lambda v: v[0], lambda v: v[2], lambda v: -v[1]]
    for k, axis in enumerate(axes):
        low = min(axis(v) for v in vertices)
        high = max(axis(v) for v in vertices)
        if (abs(position["min"][k] - low) > 0.002 + 1e-6 * abs(low) or
                abs(position["max"][k] - high) > 0.002 + 1e-6 * abs(high)):
            fail(f"glb axis {k}: bounds {position['min'][k]}..{position['max'][k]}, "
                 f"vertices {low}..{high}")
    _, triangles = read_stl(stl)
    if len(triangles) != faces:
        fail(f"stl {len(triangles)} triangles, obj {faces} faces")
    print(f"{len(vertices)} {faces}")


def main():
    kind = sys.argv[1]
    if kind == "dxf":
        check_dxf(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    elif kind == "stl":
        check_stl(sys.argv[2], sys.argv[3], len(sys.argv) > 4 and sys.argv[4] == "solid")
    elif kind == "points":
        a = sys.argv[2:]
        check_points(a[0], int(a[1]), *(float(v) for v in a[2:6]), int(a[6]), int(a[7]))
    elif kind == "counts":
        check_counts(*sys.argv[2:5])
    else:
        fail("unknown check " + kind)


if __name__ == "__main__":
    main()
