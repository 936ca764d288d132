"""Blender (run headless: blender -b --python check_blender.py -- OBJ STL GLB VERTICES FACES)
imports the OBJ, the STL and the glTF of one grid and checks that all three hold the same
terrain: the given vertex and face counts (STL triangles welded by Blender's import) and the
same bounds within 1 cm. Prints one RESULT line per file."""
import os
import sys

import bpy
import numpy

# Debian's Blender 3.4 glTF importer still uses numpy.bool, which Debian's numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool


def clear():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def measure(kind):
    meshes = [o for o in bpy.data.objects if o.type == "MESH"]
    if len(meshes) != 1:
        print(f"check_blender: {kind}: {len(meshes)} mesh objects")
        sys.stdout.flush()
        os._exit(1)
    obj = meshes[0]
    points = [obj.matrix_world @ v.co for v in obj.data.vertices]
    low = [min(p[i] for p in points) for i in range(3)]
    high = [max(p[i] for p in points) for i in range(3)]
    faces = len(obj.data.polygons)
    print(f"RESULT {kind}: {len(points)} vertices, {faces} faces, bounds "
          f"{[round(v, 3) for v in low]} - {[round(v, 3) for v in high]}")
    return len(points), faces, low, high, obj


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    obj_path, stl_path, glb_path = args[:3]
    vertices, faces = int(args[3]), int(args[4])
    results = {}
    clear()
    bpy.ops.wm.obj_import(filepath=obj_path, forward_axis="Y", up_axis="Z")  # our OBJ is Z-up
    results["obj"] = measure("obj")
    clear()
    bpy.ops.import_mesh.stl(filepath=stl_path)
    results["stl"] = measure("stl")
    clear()
    bpy.ops.import_scene.gltf(filepath=glb_path)
    results["glb"] = measure("glb")
    failed = False
    if "origin" not in results["glb"][4]:
        print("check_blender: glb: no origin among the node's custom properties")
        failed = True
    ref_low, ref_high = results["glb"][2], results["glb"][3]
    for kind, (v, f, low, high, _) in results.items():
        if (v, f) != (vertices, faces):
            print(f"check_blender: {kind}: {v} vertices {f} faces, expected {vertices} {faces}")
            failed = True
        if any(abs(a - b) > 0.01 for a, b in zip(low + high, ref_low + ref_high)):
            print(f"check_blender: {kind}: bounds differ from the glTF's")
            failed = True
    return 1 if failed else 0


# Blender's own exit status does not follow the script's: leave with ours.
code = 1
try:
    code = main()
finally:
    sys.stdout.flush()
    os._exit(code)
