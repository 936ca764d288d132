#!/usr/bin/env bash
# Writes every output format of tolven-convert for the bundled samples under the options that
# shape them, one file per case, so that two builds can be compared byte for byte with cmp.
# usage: export_matrix.sh TOLVEN_CONVERT OUT_DIR              write the matrix into OUT_DIR
#        export_matrix.sh TOLVEN_CONVERT OUT_DIR REFERENCE    and compare it with REFERENCE's
#        export_matrix.sh TOLVEN_CONVERT OUT_DIR LIST.sums    each file's SHA-256 against LIST
# OUT_DIR/status lists each case's exit status; with REFERENCE every file and status must equal
# those of the reference folder (written by another build), or the script fails naming them.
# With a .sums list (the matrix.sums beside this script: "CASE STATUS SHA-256" a line) each file
# is summed and removed as soon as it is written, so the matrix takes little room; to write the
# list again, give a .sums file that is empty and copy OUT_DIR/sums over it.
set -euo pipefail
convert=$1 out=$2 reference=${3:-}
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
ridge=("$samples"/ridge-2x2/533935.mem "$samples"/ridge-2x2/533936.mem
  "$samples"/ridge-2x2/533945.mem "$samples"/ridge-2x2/533946.mem)
coast=("$samples"/coast-1x1/503366.mem)
fgd=$samples/fgd
sums=
case "$reference" in *.sums) sums=$reference reference= ;; esac
rm -rf "$out"
mkdir -p "$out"
: >"$out/status"

# run NAME EXTENSION ARGS... -- INPUTS...: one case, its file OUT/NAME.EXTENSION.
run() {
  local name=$1 extension=$2 status=0
  shift 2
  "$convert" -q -o "$out/$name.$extension" "$@" >/dev/null 2>"$out/$name.err" || status=$?
  echo "$name $status" >>"$out/status"
  rm -f "$out/$name.err"
  if [ -n "$sums" ]; then
    local sum=-
    [ -e "$out/$name.$extension" ] && sum=$(sha256sum <"$out/$name.$extension" | cut -d' ' -f1)
    echo "$name.$extension $status $sum" >>"$out/sums"
    rm -f "$out/$name.$extension"
  fi
}

# The dialog's DXF: both surfaces, every density, a stretch and a sea text.
for set in ridge coast; do
  if [ "$set" = ridge ]; then tiles=("${ridge[@]}"); else tiles=("${coast[@]}"); fi
  for surface in faces bezier; do
    for density in 1/1 1/2 1/4; do
      run "$set-$surface-${density/\//_}" dxf --surface "$surface" --density "$density" "${tiles[@]}"
    done
    run "$set-$surface-ratio150" dxf --surface "$surface" --ratio 150 --density 1/2 "${tiles[@]}"
    run "$set-$surface-sea0" dxf --surface "$surface" --sea 0 --density 1/2 "${tiles[@]}"
  done
  run "$set-dxf-name" dxf --name terrain --density 1/4 "${tiles[@]}"
done

# The true-scale outputs of the tiles.
for set in ridge coast; do
  if [ "$set" = ridge ]; then tiles=("${ridge[@]}"); else tiles=("${coast[@]}"); fi
  for format in dxf stl obj glb; do
    run "$set-$format" "$format" --format "$format" "${tiles[@]}"
    run "$set-$format-hole" "$format" --format "$format" --sea-as hole "${tiles[@]}"
    run "$set-$format-origin" "$format" --format "$format" --origin 0,0 --density 1/2 "${tiles[@]}"
    run "$set-$format-origin-set" "$format" --format "$format" --origin -12000.5,30000 \
      --density 1/4 "${tiles[@]}"
    run "$set-$format-jgd" "$format" --format "$format" --crs EPSG:6677 --density 1/2 "${tiles[@]}"
    run "$set-$format-zone" "$format" --format "$format" --crs EPSG:30170 --density 1/4 "${tiles[@]}"
    run "$set-$format-half" "$format" --format "$format" --density 1/2 "${tiles[@]}"
    run "$set-$format-exact" "$format" --format "$format" --elevation exact --density 1/4 "${tiles[@]}"
    run "$set-$format-sea0" "$format" --format "$format" --sea 0 --density 1/4 "${tiles[@]}"
    run "$set-$format-name" "$format" --format "$format" --name 'ridge 尾根' --density 1/4 "${tiles[@]}"
  done
  for mesh in faces polyface bezier; do
    run "$set-dxf-$mesh" dxf --format dxf --mesh "$mesh" --density 1/2 "${tiles[@]}"
  done
  run "$set-dxf-polyface-hole" dxf --format dxf --mesh polyface --sea-as hole "${tiles[@]}"
  run "$set-stl-solid" stl --format stl --solid 10 "${tiles[@]}"
  run "$set-stl-solid-half" stl --format stl --solid 10 --density 1/2 "${tiles[@]}"
done
# Missing tiles read as sea.
for format in dxf stl obj glb; do
  run "fill-$format" "$format" --format "$format" --fill-missing --density 1/2 \
    "$samples"/ridge-2x2/533945.mem "$samples"/ridge-2x2/533936.mem
done

# FGD DEM: loose XML files, ZIPs, a ZIP of ZIPs, a folder.
fgd_inputs=(
  "xml00:$fgd/FG-GML-5339-45-00-DEM5A-20161001.xml"
  "coast:$fgd/FG-GML-5033-66-00-DEM5A-20170202.xml"
  "jgd2024:$fgd/FG-GML-5339-45-10-DEM5A-20250601.xml"
  "jgd2000:$fgd/FG-GML-5339-45-11-DEM5A-20150401.xml"
  "zip5a:$fgd/FG-GML-533945-DEM5A-20161001.zip"
  "zip10b:$fgd/FG-GML-533945-DEM10B-20161001.zip"
  "pack:$fgd/PackDLMap.zip"
)
for entry in "${fgd_inputs[@]}"; do
  label=${entry%%:*} input=${entry#*:}
  for format in dxf stl obj glb; do
    run "fgd-$label-$format" "$format" --format "$format" --step 3 "$input"
  done
  run "fgd-$label-glb-hole" glb --format glb --sea-as hole --step 2 "$input"
done
# A folder of DEM files on one datum (5 m and 10 m), and the samples' folder, which mixes datums.
folder=$out/inputs/dem
mkdir -p "$folder"
cp "$fgd"/FG-GML-5339-45-0[01]-DEM5A-20161001.xml "$fgd/FG-GML-533945-DEM10B-20161001.zip" "$folder"
run fgd-samples-folder obj --format obj --step 4 "$fgd"
for format in dxf stl obj glb; do
  run "fgd-folder-$format" "$format" --format "$format" --step 4 "$folder"
  run "fgd-folder-res10-$format" "$format" --format "$format" --resolution 10 --step 2 "$folder"
  run "fgd-zip5a-full-$format" "$format" --format "$format" "$fgd/FG-GML-533945-DEM5A-20161001.zip"
done
run fgd-zip5a-crs glb --format glb --crs EPSG:6678 --step 2 "$fgd/FG-GML-533945-DEM5A-20161001.zip"
run fgd-zip5a-origin obj --format obj --origin 0,0 --step 2 "$fgd/FG-GML-533945-DEM5A-20161001.zip"
run fgd-zip5a-bbox stl --format stl --bbox 35.5,139.5,36,140 --step 2 \
  "$fgd/FG-GML-533945-DEM5A-20161001.zip"
run fgd-coast-solid stl --format stl --solid 10 --step 2 "$fgd/FG-GML-5033-66-00-DEM5A-20170202.xml"
run fgd-coast-sea stl --format stl --sea 5 --step 2 "$fgd/FG-GML-5033-66-00-DEM5A-20170202.xml"
run fgd-coast-density obj --format obj --density 1/2 "$fgd/FG-GML-5033-66-00-DEM5A-20170202.xml"
run fgd-coast-polyface dxf --format dxf --mesh polyface --sea-as hole \
  "$fgd/FG-GML-5033-66-00-DEM5A-20170202.xml"
run fgd-coast-bezier dxf --format dxf --mesh bezier --step 2 "$fgd/FG-GML-5033-66-00-DEM5A-20170202.xml"

rm -rf "$out/inputs"
if [ -n "$sums" ]; then
  if ! cmp -s "$sums" "$out/sums"; then
    echo "export_matrix: outputs differ from $sums (case, exit status, SHA-256):" >&2
    diff "$sums" "$out/sums" >&2 || true
    exit 1
  fi
  echo "export_matrix: $(wc -l <"$out/sums") cases, every file as listed"
  exit 0
fi
[ -n "$reference" ] || exit 0
failed=0
if ! cmp -s "$reference/status" "$out/status"; then
  echo "export_matrix: exit statuses differ:" >&2
  diff "$reference/status" "$out/status" >&2 || true
  failed=1
fi
for file in "$reference"/*.*; do
  name=$(basename "$file")
  if [ ! -e "$out/$name" ]; then
    echo "export_matrix: $name missing" >&2
    failed=1
  elif ! cmp -s "$file" "$out/$name"; then
    echo "export_matrix: $name differs: $(cmp "$file" "$out/$name" 2>&1 || true)" >&2
    failed=1
  fi
done
for file in "$out"/*.*; do
  [ -e "$reference/$(basename "$file")" ] || {
    echo "export_matrix: $(basename "$file") is new" >&2
    failed=1
  }
done
[ "$failed" = 0 ] && echo "export_matrix: $(wc -l <"$out/status") cases, every file the same"
exit "$failed"
