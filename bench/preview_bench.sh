#!/usr/bin/env bash
# Measures tolven-convert --preview as whole runs: the samples at 1,000 pixels wide (median wall
# time of BENCH_REPEATS runs, each with its peak resident memory), then the 64-secondary-mesh
# DEM5A mosaic (8 x 8 ZIPs of 100 tertiary meshes, 12,000 x 18,000 points, built from a sample by
# bench/fgd/make_mosaic.py and kept) at 1,000 pixels wide. Goals: the samples under 100 ms, the
# mosaic under 2 s and 100 MB resident. The load average is printed with the figures: on a
# shared machine the mosaic's time follows the processors left to it (it reads in parts on up
# to 16 threads).
#   bench/preview_bench.sh                 build/release (built here when BUILD_DIR is not given)
#   BUILD_DIR=dir bench/preview_bench.sh
#   BENCH_REPEATS=n                        runs of each (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 4 --target tolven-convert >/dev/null
fi
convert=$build/src/cli/tolven-convert
repeats=${BENCH_REPEATS:-5}
work=${TOLVEN_BENCH_DIR:-/tmp/tolven-bench}
mkdir -p "$work"
out=$work/preview.png

# One run: "microseconds peak_KiB cpu_seconds" (wall time from bash's clock; peak and processor
# time, user and system, from /usr/bin/time).
run_once() {
  local start end peak cpu
  start=$(date +%s%N)
  read -r peak cpu < <(/usr/bin/time -f '%M %U %S' "$convert" -q --preview "$out" \
    --preview-size 1000 "$@" 2>&1 >/dev/null | tail -1 | awk '{ print $1, $2 + $3 }')
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $peak $cpu"
}

# The median time and the largest peak of `repeats` runs.
measure() {
  local label=$1
  shift
  local times=() peaks=() cpus=() time peak cpu
  for ((i = 0; i < repeats; i++)); do
    read -r time peak cpu < <(run_once "$@")
    times+=("$time")
    peaks+=("$peak")
    cpus+=("$cpu")
  done
  local middle=$(( (repeats + 1) / 2 ))
  time=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "${middle}p")
  cpu=$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n "${middle}p")
  peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
  awk -v l="$label" -v t="$time" -v c="$cpu" -v p="$peak" \
    -v d="$(file -b "$out" | sed 's/PNG image data, //; s/, 8-bit.*//')" \
    'BEGIN { printf "%-38s %9.1f ms %9.0f ms %8.1f MiB  %s\n", l, t / 1000, c * 1000, p / 1024, d }'
}

echo "== tolven-convert --preview, 1000 px wide (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-38s %12s %12s %12s\n' "input" "median wall" "median cpu" "peak RSS"
measure "ridge-2x2 (4 tiles, 400 x 400)" samples/ridge-2x2/*.mem
measure "coast-1x1 (1 tile, 200 x 200)" samples/coast-1x1/503366.mem
measure "FGD DEM5A ZIP (150 x 450)" samples/fgd/FG-GML-533945-DEM5A-20161001.zip
measure "FGD DEM10B ZIP (750 x 1125)" samples/fgd/FG-GML-533945-DEM10B-20161001.zip

mosaic=$work/fgd-mosaic64
/usr/bin/python3 bench/fgd/make_mosaic.py samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml "$mosaic"
mosaic_repeats=$(( repeats < 3 ? repeats : 3 ))
repeats=$mosaic_repeats measure "64-mesh DEM5A mosaic (12000 x 18000)" "$mosaic"
echo "  (median of $mosaic_repeats; $(nproc) processors usable; load average now $(cut -d' ' -f1-3 /proc/loadavg))"
rm -f "$out"
