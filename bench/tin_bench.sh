#!/usr/bin/env bash
# Error-bounded simplification (tolven_tin) beside delatin, the npm package that ports the
# greedy-insertion simplifier the field measures against, on the same grids and bounds:
#   ridge      samples/ridge-2x2 read by the tile reader, whole metres (400 x 400)
#   dem10b     the DEM10B sample (1125 x 750; no-data points as 0 m)
#   ridge2000  ridge upsampled bilinearly to 2000 x 2000
#   synth8193  fractal terrain, 8193 x 8193
# Each line: triangles, points, the largest error, the time of the simplification alone (the grid
# already in memory, for both) and the process's peak memory. "whole" is the grid as one tile on
# one thread; "tiled" in tiles (of the suggested size for the grid and threads, or TIN_TILE), on
# THREADS threads. The last table gives the
# triangles over delatin's and delatin's time over ours; then, on the largest grid, how soon a
# run stops when asked to (Abort, Ctrl-C).
#   bench/tin_bench.sh                    build/release, every grid, bounds 1 and 5 m
#   BUILD_DIR=dir bench/tin_bench.sh      another build tree (must hold bench/tin_bench)
#   TIN_GRIDS="ridge dem10b"              grids (default all four)
#   TIN_BOUNDS="1"                        bounds in metres (default "1 5")
#   THREADS="1 4 8"                       thread counts of the tiled runs (default "1 4 8")
#   TIN_TILE=128                          tile size (default: tin::SuggestedTileSize)
#   TIN_WHOLE_LARGE=1                     also the whole run of synth8193 (about 10 s)
# delatin is installed with npm into build/delatin on first use (needs node and npm; never
# committed). The grids are written to build/tin-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 6 --target tin_bench >/dev/null
fi
bench=$build/bench/tin_bench
work=build/tin-bench
delatin=build/delatin
mkdir -p "$work" "$delatin"
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "tin_bench.sh: node and npm are needed for delatin (Debian: nodejs npm)" >&2
  exit 1
fi
if [ ! -f "$delatin/node_modules/delatin/index.js" ]; then
  npm install --no-save --no-audit --no-fund --prefix "$delatin" delatin@0.2.0 >/dev/null
fi
if [ ! -f "$work/ridge.f32" ] || [ ! -f "$work/dem10b.f32" ] || [ ! -f "$work/ridge2000.f32" ]; then
  "$bench" --make "$work"
fi
grids=${TIN_GRIDS:-ridge dem10b ridge2000 synth8193}
case " $grids " in *" synth8193 "*) [ -f "$work/synth8193.f32" ] || "$bench" --synthetic 8193 "$work" ;; esac
tile_option=()
if [ -n "${TIN_TILE:-}" ]; then tile_option=(--tile "$TIN_TILE"); fi
results=$work/results.txt
: >"$results"
echo "processors: $(nproc)"
for grid in $grids; do
  for bound in ${TIN_BOUNDS:-1 5}; do
    node --max-old-space-size=16000 bench/tin_delatin.mjs "$delatin" "$work/$grid" "$bound" | tee -a "$results"
    if [ "$grid" != synth8193 ] || [ -n "${TIN_WHOLE_LARGE:-}" ]; then
      "$bench" --grid "$work/$grid" --bound "$bound" --whole | tee -a "$results"
    fi
    for threads in ${THREADS:-1 4 8}; do
      "$bench" --grid "$work/$grid" --bound "$bound" --threads "$threads" "${tile_option[@]}" | tee -a "$results"
    done
  done
done
echo
echo "against delatin on the same grid and bound (triangles: ours / delatin's; speed: delatin's time / ours)"
awk '{
  key = $1 " " $5
  if ($7 == "delatin") { dtri[key] = $(NF-9); dtime[key] = $(NF-3); next }
  mode = $7 "-" $8 "thr"
  printf "%-12s %4s m  %-12s triangles x %.3f  speed x %6.1f\n", $1, $5, mode, $(NF-9) / dtri[key], dtime[key] / $(NF-3)
}' "$results"
case " $grids " in
  *" synth8193 "*)
    echo
    echo "stopping when asked, 0.3 s into a 1 m run of synth8193"
    printf 'whole:     '
    "$bench" --grid "$work/synth8193" --bound 1 --whole --cancel-after 0.3 | head -1
    printf 'tiled, 8:  '
    "$bench" --grid "$work/synth8193" --bound 1 --threads 8 --cancel-after 0.3 | head -1
    ;;
esac
