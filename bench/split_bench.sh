#!/usr/bin/env bash
# Split batches against one mesh at a time: --split secondary over the 64-mesh DEM5A mosaic
# (bench/fgd/make_mosaic.py), every processor at work, beside one mesh of it written alone on one
# processor. The goal: the batch's rate (grid points a second) at least 0.8 x processors x the
# one mesh's rate. Every mesh of the mosaic has the same points, so the batch's points are the
# one mesh's times the files written.
#
#     bench/split_bench.sh [BUILD_DIR] [MOSAIC_DIR] [WORK_DIR] [FORMAT...]
#
# MOSAIC_DIR defaults to /tmp/raster_bench/mosaic64 when it holds a built mosaic (read only),
# else one is built in WORK_DIR; FORMAT defaults to tif and png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
mosaic=${2:-/tmp/raster_bench/mosaic64}
work=${3:-/tmp/tolven-split-bench}
shift $(($# < 3 ? $# : 3))
formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(tif png)
convert=$build/src/cli/tolven-convert
mkdir -p "$work"
if [ ! -f "$mosaic/done" ]; then
  mosaic=$work/mosaic64
  /usr/bin/python3 bench/fgd/make_mosaic.py samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml \
    "$mosaic"
fi
one_zip=$(find "$mosaic" -maxdepth 1 -name 'FG-GML-*.zip' | sort | head -n 1)
processors=$(nproc)

# Runs a command under /usr/bin/time; prints "seconds peak_MiB cpu_seconds". The processor
# time tells a batch slowed by other work on the machine (its wall time) from one that wastes
# processor time: on an idle machine the batch takes its processor time / processors.
measure() {
  /usr/bin/time -o "$work/time.txt" -f '%e %M %U %S' "$@" >/dev/null 2>"$work/err.txt" || {
    cat "$work/err.txt" >&2
    exit 1
  }
  awk '{ printf "%.2f %.0f %.2f", $1, $2 / 1024, $3 + $4 }' "$work/time.txt"
}

echo "processors: $processors; load average: $(cut -d' ' -f1-3 /proc/loadavg); mosaic: $mosaic"
printf '%-6s %-40s %8s %8s %9s %11s\n' format run seconds "CPU s" "peak MiB" "M points/s"
for format in "${formats[@]}"; do
  # One mesh alone on one processor; its summary line gives its points.
  single=$work/one.$format
  read -r took peak cpu < <(measure taskset -c 0 "$convert" --format "$format" -o "$single" \
    "$one_zip"; echo)
  points=$(grep -o '[0-9,]* points' "$work/err.txt" | head -n 1 | tr -d ', points')
  one_rate=$(awk -v p="$points" -v t="$took" 'BEGIN { printf "%.2f", p / t / 1e6 }')
  printf '%-6s %-40s %8s %8s %9s %11s\n' "$format" "one mesh, one processor (taskset -c 0)" \
    "$took" "$cpu" "$peak" "$one_rate"
  out=$work/split-$format
  rm -rf "$out"
  read -r took peak batch_cpu < <(measure "$convert" -q --format "$format" --split secondary \
    -o "$out" "$mosaic"; echo)
  files=$(find "$out" -name "*.$format" | wc -l)
  rate=$(awk -v p="$points" -v n="$files" -v t="$took" 'BEGIN { printf "%.2f", p * n / t / 1e6 }')
  printf '%-6s %-40s %8s %8s %9s %11s\n' "$format" "--split secondary, $files files" "$took" \
    "$batch_cpu" "$peak" "$rate"
  awk -v r="$rate" -v o="$one_rate" -v n="$processors" -v c="$cpu" -v b="$batch_cpu" \
    -v f="$files" 'BEGIN {
    printf "%-6s batch / (processors x one mesh) = %.2f (goal >= 0.80); processor time a mesh: %.2f of one mesh alone\n",
      "", r / (n * o), b / f / c }'
  rm -rf "$out" "$single"
done
