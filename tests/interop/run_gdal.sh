#!/usr/bin/env bash
# Converts a sample tile set at density 1/1 into 3DFACEs and compares every grid point with
# GDAL's reading of the same tiles (check_gdal.py).
# usage: run_gdal.sh TOLVEN_CONVERT OUT_DIR NAME SEA TILE...
set -euo pipefail
convert=$1 out_dir=$2 name=$3 sea=$4
shift 4
mkdir -p "$out_dir"
out="$out_dir/gdal-$name.dxf"
"$convert" --quiet --surface faces --density 1/1 --sea "$sea" -o "$out" "$@"
/usr/bin/python3 "$(dirname "$0")/check_gdal.py" "$out" "$sea" "$@"
rm -f "$out"
