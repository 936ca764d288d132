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

# One run: "seconds peak_KiB" (wall time from bash's clock, peak from /usr/bin/time).
run_once() {
  local start end peak
  start=$(date +%s%N)
  peak=$(/usr/bin/time -f '%M' "$convert" -q --preview "$out" --preview-size 1000 "$@" 2>&1 >/dev/null | tail -1)
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $peak"
}

# The median time and the largest peak of `repeats` runs.
measure() {
  local label=$1
  shift
  local times=() peaks=() line
  for ((i = 0; i < repeats; i++)); do
    line=$(run_once "$@")
    times+=("${line% *}")
    peaks+=("${line#* }")
  done
  local median peak
  median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (repeats + 1) / 2 ))p")
  peak=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
  awk -v l="$label" -v t="$median" -v p="$peak" -v d="$(file -b "$out" | sed 's/, 8-bit.*//')" \
    'BEGIN { printf "%-34s %8.1f ms %8.1f MiB   %s\n", l, t / 1000, p / 1024, d }'
}

echo "== tolven-convert --preview, 1000 px wide (load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-34s %11s %12s\n' "input" "median" "peak RSS"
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
