#!/usr/bin/env bash
# Measures the true-scale outputs (--format dxf, stl, obj, glb) as whole tolven-convert runs on
# 1x1, 4x4 and 8x8 tile grids: the best of three runs (time, MB/s, peak memory) beside `cat` of
# the same output to a file in the same folder, and their ratio (>= 1.0: the writer keeps up
# with copying its own output). Peak memory should stay flat from 4x4 to 8x8.
#   bench/mesh_bench.sh                 build/release, every format
#   BUILD_DIR=dir bench/mesh_bench.sh   another build tree (must hold tolven-convert, writers_bench)
#   FORMATS="stl glb" bench/mesh_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j 4 --target tolven-convert writers_bench
fi
convert=$build/src/cli/tolven-convert
work=${TOLVEN_BENCH_DIR:-/tmp/tolven-bench}
mkdir -p "$work"
# Tile grids made by the writer benchmark's own generator (it writes them on first use).
"$build/bench/writers_bench" --benchmark_filter='BM_WriterThroughput/0/8/2/0/' >/dev/null 2>&1
"$build/bench/writers_bench" --benchmark_filter='BM_WriterThroughput/0/[14]/2/0/' >/dev/null 2>&1

# best_of3 COMMAND...: prints "seconds peak_KiB" of the fastest of three runs.
best_of3() {
  local best="" peak=0 took kib
  for _ in 1 2 3; do
    /usr/bin/time -o "$work/time.txt" -f '%e %M' "$@" >/dev/null
    read -r took kib <"$work/time.txt"
    if [ -z "$best" ] || awk -v a="$took" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$took; fi
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$best $peak"
}

printf '%-26s %9s %8s %9s %8s %8s %9s\n' run MB s MB/s cat_s ratio peak_MiB
for n in 1 4 8; do
  for format in ${FORMATS:-dxf stl obj glb}; do
    out=$work/mesh.$format
    read -r took peak_kib < <(best_of3 "$convert" -q --format "$format" -o "$out" "$work/grid$n"/*.mem)
    bytes=$(stat -c %s "$out")
    read -r cat_took _ < <(best_of3 sh -c 'cat "$1" > "$2"' sh "$out" "$work/copy.$format")
    rm -f "$work/copy.$format" "$out"
    awk -v name="$format ${n}x$n 1/1" -v b="$bytes" -v t="$took" -v c="$cat_took" -v p="$peak_kib" \
      'function max(x, y) { return x > y ? x : y }
       BEGIN { t = max(t, 0.005); c = max(c, 0.005);
               printf "%-26s %9.1f %8.2f %9.0f %8.2f %8.2f %9.1f\n", name, b/1e6, t, b/1e6/t, c, c/t, p/1024 }'
  done
done
