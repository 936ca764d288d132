#!/usr/bin/env bash
# Simplified surfaces as tolven-convert writes them (--max-error), beside delatin (npm) on the
# same grid and bound, and the peak memory of a large mosaic simplified in tiles:
#   ridge    samples/ridge-2x2 (400 x 400, whole metres): the triangles of the written OBJ and its
#            wall time, against delatin's triangles on the same heights (tin_bench --make's grid)
#   mosaic   DEM5A mosaics of 16 (4 x 4) and 64 (8 x 8) secondary meshes (6,000 x 9,000 and
#            12,000 x 18,000 points, bench/fgd/make_mosaic.py), written at 1 m in every mesh
#            format: wall time and peak resident memory (/usr/bin/time -v). The surface is set
#            aside in temporary files as its tiles come, so memory holds the row bands in flight:
#            it grows with the grid's width (the rows of a band), not with the surface
#   stop     SIGINT 3 s into the 64-mesh run: how long until the process ends, and that no file
#            is left under the target name nor a temporary one beside it
#   bench/tin_export_bench.sh                 build/release, everything
#   TIN_EXPORT_PARTS="ridge"                  only some parts (default "ridge mosaic stop")
#   TIN_EXPORT_FORMATS="stl"                  mosaic formats (default "stl obj glb landxml dxf")
#   TIN_EXPORT_MOSAICS=/tmp/raster_bench      mosaics made already (its mosaic16 and mosaic64)
#   CONVERT=/path/to/tolven-convert           another build's program (e.g. an older one)
# The mosaics and outputs go to build/tin-export-bench (the mosaic ZIPs are kept, about 1 GB).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
if [ -z "${BUILD_DIR:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j 6 --target tolven-convert tin_bench >/dev/null
fi
convert=${CONVERT:-$build/src/cli/tolven-convert}
work=build/tin-export-bench
mkdir -p "$work"
parts=${TIN_EXPORT_PARTS:-ridge mosaic stop}
echo "processors: $(nproc)"

case " $parts " in *" ridge "*)
  delatin=build/delatin
  if command -v npm >/dev/null && [ ! -f "$delatin/node_modules/delatin/index.js" ]; then
    mkdir -p "$delatin"
    npm install --no-save --no-audit --no-fund --prefix "$delatin" delatin@0.2.0 >/dev/null
  fi
  [ -f build/tin-bench/ridge.f32 ] || { mkdir -p build/tin-bench; "$build/bench/tin_bench" --make build/tin-bench; }
  echo "== ridge-2x2 written as OBJ, against delatin on the same heights"
  for bound in 1 5; do
    line=$( { /usr/bin/time -f 'TIME %e %M' "$convert" --format obj --max-error "$bound" \
      -o "$work/ridge.obj" samples/ridge-2x2/*.mem; } 2>&1)
    ours=$(sed -n 's/.* \([0-9,]*\) triangles.*/\1/p' <<<"$line" | tr -d ,)
    read -r took peak < <(sed -n 's/^TIME //p' <<<"$line")
    if [ -f "$delatin/node_modules/delatin/index.js" ]; then
      theirs=$(node bench/tin_delatin.mjs "$delatin" build/tin-bench/ridge "$bound" | awk '{print $(NF-9), $(NF-3)}')
    else
      theirs="- -"
    fi
    read -r dtri dtime <<<"$theirs"
    awk -v b="$bound" -v o="$ours" -v d="$dtri" -v t="$took" -v dt="$dtime" -v p="$peak" 'BEGIN {
      printf "  %s m: written %d triangles in %.2f s (whole export, %.0f MiB); delatin %s triangles in %s s (simplification alone); ours / delatin = %.3f\n",
        b, o, t, p / 1024, d, dt, (d > 0 ? o / d : 0) }'
  done
  ;;
esac

mosaics=${TIN_EXPORT_MOSAICS:-$work}
mosaic=$mosaics/mosaic64
mosaic16=$mosaics/mosaic16
case " $parts " in *" mosaic "*|*" stop "*)
  if [ -z "${TIN_EXPORT_MOSAICS:-}" ]; then
    /usr/bin/python3 bench/fgd/make_mosaic.py samples/fgd/FG-GML-5339-45-00-DEM5A-20161001.xml "$mosaic"
    mkdir -p "$mosaic16"
    for r in 0 1 2 3; do for s in 0 1 2 3; do
      ln -sf "$(realpath "$mosaic")/FG-GML-5339$r$s-DEM5A-20161001.zip" "$mosaic16/"
    done; done
  fi
  ;;
esac

case " $parts " in *" mosaic "*)
  echo "== DEM5A mosaics simplified at 1 m in tiles (wall time, peak resident memory)"
  for set in 16 64; do
    dir=$mosaics/mosaic$set
    for format in ${TIN_EXPORT_FORMATS:-stl obj glb landxml dxf}; do
      out=$work/mosaic$set.$format
      line=$( { /usr/bin/time -v "$convert" --format "$format" --max-error 1 \
        -o "$out" "$dir"; } 2>&1)
      took=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' <<<"$line")
      peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' <<<"$line")
      summary=$(grep -o '[0-9,]* points, [0-9,]* triangles' <<<"$line" || true)
      awk -v s="$set" -v f="$format" -v t="$took" -v p="$peak" -v m="$summary" 'BEGIN {
        printf "  %2s meshes %-7s %8s  peak %7.1f MiB  %s\n", s, f, t, p / 1024, m }'
      rm -f "$out"
    done
  done
  ;;
esac

case " $parts " in *" stop "*)
  echo "== SIGINT 3 s into the 64-mesh glTF export"
  out=$work/stopped.glb
  rm -f "$out"
  "$convert" -q --format glb --max-error 1 -o "$out" "$mosaic" 2>"$work/stop.err" &
  pid=$!
  sleep 3
  kill -INT "$pid"
  start=$(date +%s.%N)
  wait "$pid" || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "  ended %.3f s after the signal\n", b - a }'
  echo "  $(cat "$work/stop.err")"
  if [ -e "$out" ]; then echo "  FAULT: $out was left behind"; else echo "  no file left under the target name"; fi
  # The surface set aside beside the output while its tiles came.
  if compgen -G "$work/tolven-surface-*" >/dev/null; then
    echo "  FAULT: temporary files were left behind: $(ls "$work"/tolven-surface-*)"
  else
    echo "  no temporary file left beside it"
  fi
  ;;
esac
