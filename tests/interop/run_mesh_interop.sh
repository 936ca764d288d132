#!/usr/bin/env bash
# Converts a sample tile set into a true-scale output with tolven-convert and reads it back with
# real readers (ezdxf, GDAL's ogrinfo, a Python STL parse, PROJ's cs2cs, Blender).
# usage: run_mesh_interop.sh TOLVEN_CONVERT OUT_DIR CHECK ARGS... -- TILE...
#   dxf MESH DENSITY LAYER FACES     ezdxf (and ogrinfo for 3DFACEs)
#   solid DENSITY BASE               STL --solid: watertight, triangle count
#   points DENSITY EPSG ROWS COLUMNS OBJ vertices against cs2cs (LAT0/LON0 from the first tile)
#   blender DENSITY [SEA_AS]         OBJ, STL and glTF (--sea-as hole unless told) in one Blender
#                                    process
set -euo pipefail
convert=$1 out_dir=$2 check=$3
shift 3
args=()
while [ "$1" != -- ]; do args+=("$1"); shift; done
shift
here=$(dirname "$0")
mkdir -p "$out_dir"
name="$out_dir/$(basename "$(dirname "$1")")-$check-$(printf '%s-' "${args[@]}" | tr -c 'A-Za-z0-9-' _)"
case "$check" in
  dxf)
    mesh=${args[0]} density=${args[1]} layer=${args[2]} faces=${args[3]}
    "$convert" -q --format dxf --mesh "$mesh" --density "$density" -o "$name.dxf" "$@"
    /usr/bin/python3 "$here/check_mesh.py" dxf "$name.dxf" "$layer" "$mesh" "$faces"
    if [ "$mesh" = faces ]; then
      # GDAL reads each 3DFACE as one feature and decodes the layer name by $DWGCODEPAGE.
      summary=$(ogrinfo -ro -al -so "$name.dxf" 2>/dev/null)
      features=$(sed -n 's/^Feature Count: //p' <<<"$summary")
      [ "$features" = "$faces" ] || { echo "ogrinfo reads $features features, expected $faces" >&2; exit 1; }
      first_layer=$(ogrinfo -ro -q -fid 0 "$name.dxf" entities 2>/dev/null | sed -n 's/^  Layer (String) = //p')
      [ "$first_layer" = "$layer" ] || { echo "ogrinfo layer '$first_layer', expected '$layer'" >&2; exit 1; }
      echo "run_mesh_interop: ogrinfo: $features features on layer $first_layer, $(sed -n 's/^Extent: //p' <<<"$summary")"
    fi
    ;;
  solid)
    density=${args[0]} base=${args[1]}
    "$convert" -q --format stl --solid "$base" --density "$density" -o "$name.stl" "$@"
    /usr/bin/python3 "$here/check_mesh.py" stl "$name.stl" - solid
    ;;
  points)
    density=${args[0]} epsg=${args[1]} rows=${args[2]} columns=${args[3]}
    "$convert" -q --format obj --crs "EPSG:$epsg" --density "$density" -o "$name.obj" "$@" \
      2>"$name.err"
    if [ "$epsg" -lt 30000 ]; then
      grep -q "by PROJ's" "$name.err" || { echo "no transformation named on stderr" >&2; exit 1; }
      cat "$name.err"
    fi
    # The north-western tile's mesh code (the most northern, then western) gives the first
    # point, the centre of its cell.
    step=$(case "$density" in 1/1) echo 1;; 1/2) echo 2;; *) echo 4;; esac)
    read -r lat0 lon0 dlat dlon < <(/usr/bin/python3 - "$step" "$@" <<'PY'
import os, sys
step = int(sys.argv[1])
codes = [os.path.basename(p)[:6] for p in sys.argv[2:]]
cells = [(8 * int(c[0:2]) + int(c[4]), 8 * int(c[2:4]) + int(c[5])) for c in codes]
lat_index = max(a for a, _ in cells)
lon_index = min(b for _, b in cells)
north = (lat_index + 1) * 5 / 60
west = 100 + lon_index * 7.5 / 60
print(repr(north - 0.75 / 3600), repr(west + 1.125 / 3600), repr(step * 1.5 / 3600),
      repr(step * 2.25 / 3600))
PY
)
    /usr/bin/python3 "$here/check_mesh.py" points "$name.obj" "$epsg" "$lat0" "$lon0" "$dlat" \
      "$dlon" "$rows" "$columns"
    ;;
  blender)
    density=${args[0]} sea_as=${args[1]:-hole}
    for format in obj stl glb; do
      "$convert" -q --format $format --sea-as "$sea_as" --density "$density" -o "$name.$format" "$@"
    done
    read -r vertices faces < <(/usr/bin/python3 "$here/check_mesh.py" counts "$name.obj" "$name.glb" "$name.stl")
    echo "run_mesh_interop: obj, glb and stl agree: $vertices vertices, $faces triangles"
    # The STL import welds the triangles' corners; faces are triangles in all three.
    status=0
    blender -b --factory-startup --python "$here/check_blender.py" -- "$name.obj" "$name.stl" \
      "$name.glb" "$vertices" "$faces" >"$name.blender.log" 2>&1 || status=$?
    grep -E '^RESULT|^check_blender' "$name.blender.log" || cat "$name.blender.log"
    exit $status
    ;;
  *) echo "run_mesh_interop: unknown check $check" >&2; exit 2 ;;
esac
