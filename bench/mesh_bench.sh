#!/usr/bin/env bash
# Measures the true-scale outputs (--format dxf, stl, obj, glb) as whole tolven-convert runs on
# 1x1, 4x4 and 8x8 tile grids beside `cat` of the same output to a file in the same folder:
# interleaved rounds (the writer first in even rounds, cat in odd ones), each run after the
# dirty pages of the one before were written back, and the medians of the rounds. "x cat" is
# cat's time over the writer's: 1.00 or more means the writer keeps up with copying its own
# output. Peak memory (of a run of its own) should stay flat from 4x4 to 8x8.
#   bench/mesh_bench.sh                 build/release, every format
#   BUILD_DIR=dir bench/mesh_bench.sh   another build tree (must hold tolven-convert, writers_bench)
#   FORMATS="stl glb" bench/mesh_bench.sh
#   MESH_GRIDS="1 4"                    grid sizes (default "1 4 8")
#   BENCH_REPEATS=n                     rounds (default 5)
#   MESH_OPTIONS="--sea-as hole"        further options for every run
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
if [ -z "${BUILD_DIR:-}" ]; then
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release -j 4 --target tolven-convert writers_bench
fi
convert=$build/src/cli/tolven-convert
repeats=${BENCH_REPEATS:-5}
work=${TOLVEN_BENCH_DIR:-/tmp/tolven-bench}
mkdir -p "$work"
# Tile grids made by the writer benchmark's own generator (it writes them on first use).
"$build/bench/writers_bench" --benchmark_filter='BM_WriterThroughput/0/8/2/0/' >/dev/null 2>&1
"$build/bench/writers_bench" --benchmark_filter='BM_WriterThroughput/0/[14]/2/0/' >/dev/null 2>&1

# now: microseconds since the epoch.
now() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

# median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run_timed FILE COMMAND...: runs the command and appends its wall time in seconds to FILE.
run_timed() {
  local file=$1 start end
  shift
  sync -f "$work"
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", (b - a) / 1e6 }' >>"$file"
}

printf 'medians of %d interleaved rounds\n' "$repeats"
printf '%-26s %9s %9s %9s %8s %9s\n' run MB writer_s cat_s "x cat" peak_MiB
for n in ${MESH_GRIDS:-1 4 8}; do
  for format in ${FORMATS:-dxf stl obj glb}; do
    # shellcheck disable=SC2086 # MESH_OPTIONS is a list of options
    command=("$convert" -q --format "$format" ${MESH_OPTIONS:-} "$work/grid$n"/*.mem)
    out=$work/mesh.$format
    ref=$work/ref.$format
    copy=$work/copy.$format
    times=$work/times
    rm -rf "$times" && mkdir -p "$times"
    /usr/bin/time -o "$times/peak" -f '%M' "${command[@]}" -o "$ref"
    for ((i = 0; i < repeats; i++)); do
      for turn in 0 1; do
        rm -f "$out" "$copy"
        if [ $(((i + turn) % 2)) -eq 0 ]; then
          run_timed "$times/w" "${command[@]}" -o "$out"
          cmp -s "$ref" "$out" || { echo "mesh_bench: $format ${n}x$n differs between runs" >&2; exit 1; }
        else
          run_timed "$times/c" sh -c 'cat "$1" >"$2"' sh "$ref" "$copy"
        fi
      done
    done
    awk -v name="$format ${n}x$n 1/1" -v b="$(stat -c %s "$ref")" -v t="$(median <"$times/w")" \
      -v c="$(median <"$times/c")" -v p="$(cat "$times/peak")" \
      'BEGIN { printf "%-26s %9.1f %9.3f %9.3f %8.2f %9.1f\n", name, b/1e6, t, c, c/t, p/1024 }'
    rm -f "$out" "$copy" "$ref"
  done
done
