#!/usr/bin/env bash
# Converts a sample tile set with tolven-convert and reads the result with ezdxf (and, for
# 3DFACE files, with GDAL's ogrinfo, which does not read polygon meshes).
# usage: run_interop.sh TOLVEN_CONVERT OUT_DIR faces|bezier DENSITY LAYER COUNT [M N] -- TILE...
set -euo pipefail
convert=$1 out_dir=$2 kind=$3 density=$4 layer=$5 count=$6
shift 6
mesh=()
if [ "$kind" = bezier ]; then mesh=("$1" "$2"); shift 2; fi
[ "$1" = -- ] && shift
mkdir -p "$out_dir"
out="$out_dir/$(basename "$(dirname "$1")")-$kind-${density/\//_}.dxf"
"$convert" --quiet --surface "$kind" --density "$density" -o "$out" "$@"
/usr/bin/python3 "$(dirname "$0")/check_dxf.py" "$out" "$kind" "$layer" "$count" "${mesh[@]}"
if [ "$kind" = faces ]; then
  # GDAL reads each 3DFACE as one feature, on the layer "entities".
  features=$(ogrinfo -ro -al -so "$out" 2>/dev/null | sed -n 's/^Feature Count: //p')
  if [ "$features" != "$count" ]; then
    echo "run_interop: ogrinfo reads $features features from $out, expected $count" >&2
    exit 1
  fi
  # The file declares no code page, so GDAL cannot decode the cp932 layer name (ezdxf checks
  # it above); check the geometry instead: the grid starts at the origin and runs south-east.
  extent=$(ogrinfo -ro -al -so "$out" 2>/dev/null | sed -n 's/^Extent: //p')
  case "$extent" in
    "(0.000000, -"*") - ("*", 0.000000)") ;;
    *) echo "run_interop: ogrinfo extent $extent of $out" >&2; exit 1 ;;
  esac
  first=$(ogrinfo -ro -al -q "$out" 2>/dev/null | grep -m1 '^  POLYGON Z' || true)
  case "$first" in
    "  POLYGON Z ((0 0 "*) ;;
    *) echo "run_interop: first face of $out is $first, not at the origin" >&2; exit 1 ;;
  esac
  echo "run_interop: ogrinfo: $features features, extent $extent"
fi
