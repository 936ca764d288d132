#!/usr/bin/env bash
# The GeoTIFF output against GDAL's COG driver, side by side: TOLVEN's --format tif from the FGD
# ZIPs themselves (reading and parsing included) and gdal_translate -of COG from raw Float32 of
# the same grid (DEFLATE, floating-point predictor, every processor), on a 16-mesh and a 64-mesh
# DEM5A mosaic (bench/fgd/make_mosaic.py). Prints time, peak resident memory and file size of
# each, the time TOLVEN takes only to read the mosaic (bench/fgd/fgd_drain), which bounds it, and
# TOLVEN's writer alone from the same raw Float32 as GDAL (bench/raster_from_raw).
#
#     bench/raster_bench.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=${2:-/tmp/tolven-raster-bench}
convert=$build/src/cli/tolven-convert
drain=$build/bench/fgd/fgd_drain
from_raw=$build/bench/raster_from_raw
validate=/usr/lib/python3/dist-packages/osgeo_utils/samples/validate_cloud_optimized_geotiff.py
mkdir -p "$work"

mosaic64=$work/mosaic64
/usr/bin/python3 bench/fgd/make_mosaic.py samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml "$mosaic64"
# The 16 meshes of the south-western 4 x 4 secondary meshes, as links to the same ZIPs.
mosaic16=$work/mosaic16
mkdir -p "$mosaic16"
for r in 0 1 2 3; do
  for s in 0 1 2 3; do
    zip=FG-GML-5339$r$s-DEM5A-20161001.zip
    ln -sf "$mosaic64/$zip" "$mosaic16/$zip"
  done
done

# Runs a command under /usr/bin/time; prints "seconds peak_MiB".
measure() {
  /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" >/dev/null 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    exit 1
  }
  awk '{ printf "%.2f %.0f", $1, $2 / 1024 }' "$work/time.txt"
}

echo "processors: $(nproc); $(gdal_translate --version)"
printf '%-8s %-40s %9s %9s %12s\n' mosaic run seconds "peak MiB" "bytes"
for name in mosaic16 mosaic64; do
  dir=$work/$name
  ours=$work/$name.tif
  read -r took peak < <(measure "$drain" --threads 8 "$dir"; echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "TOLVEN read only (fgd_drain, 8 threads)" "$took" "$peak" "-"
  read -r took peak < <(measure "$convert" -q --format tif -o "$ours" "$dir"; echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "TOLVEN --format tif (from the ZIPs)" "$took" "$peak" \
    "$(stat -c %s "$ours")"
  read -r took peak < <(measure "$convert" -q --format tif --compress zstd -o "$work/$name-zstd.tif" \
    "$dir"; echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "TOLVEN --format tif --compress zstd" "$took" "$peak" \
    "$(stat -c %s "$work/$name-zstd.tif")"
  # Raw Float32 of the same grid (ENVI: the raw bytes and a header with the georeferencing).
  gdal_translate -q -of ENVI "$ours" "$work/$name.raw" >/dev/null
  read -r took peak < <(measure gdal_translate -q -of COG -co COMPRESS=DEFLATE -co PREDICTOR=YES \
    -co NUM_THREADS=ALL_CPUS "$work/$name.raw" "$work/$name-gdal.tif"; echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "gdal_translate COG DEFLATE (from raw)" "$took" "$peak" \
    "$(stat -c %s "$work/$name-gdal.tif")"
  read -r took peak < <(measure gdal_translate -q -of COG -co COMPRESS=ZSTD -co PREDICTOR=YES \
    -co NUM_THREADS=ALL_CPUS "$work/$name.raw" "$work/$name-gdal-zstd.tif"; echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "gdal_translate COG ZSTD (from raw)" "$took" "$peak" \
    "$(stat -c %s "$work/$name-gdal-zstd.tif")"
  # TOLVEN's writer alone, from the same raw Float32 (bench/raster_from_raw.cpp).
  size=$(gdalinfo "$work/$name.raw" | sed -n 's/^Size is \([0-9]*\), \([0-9]*\)/\1 \2/p')
  read -r took peak < <(measure "$from_raw" "$work/$name.raw" $size "$work/$name-raw.tif"; echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "TOLVEN writer alone (from raw)" "$took" "$peak" \
    "$(stat -c %s "$work/$name-raw.tif")"
  read -r took peak < <(measure "$from_raw" "$work/$name.raw" $size "$work/$name-raw-zstd.tif" zstd
    echo)
  printf '%-8s %-40s %9s %9s %12s\n' "$name" "TOLVEN writer alone, zstd (from raw)" "$took" \
    "$peak" "$(stat -c %s "$work/$name-raw-zstd.tif")"
  for tif in "$ours" "$work/$name-zstd.tif"; do
    /usr/bin/python3 "$validate" -q "$tif" || echo "$tif: not a valid COG" >&2
  done
  rm -f "$work/$name.raw" "$work/$name.hdr" "$work/$name.raw.aux.xml"
done
