#!/usr/bin/python3
"""Checks a 1/1 3DFACE export of a tile set against GDAL's reading of the same tiles.

usage: check_gdal.py DXF SEA TILE...

GDAL's JDEM driver is an independent reader of the tile format: it places each tile by the
corners in its header record and reads every field as a number times 0.1 m. The tiles are
mosaicked with gdalbuildvrt, so the arrangement of the grid comes from GDAL's georeferencing and
not from our ordering of the file names. Every corner of every face must then sit on a grid
point of the mosaic, every grid point must be covered, and its Z must be what our elevation
rule makes of GDAL's value: the field as five characters, the sea text in place of "-9999", the
first four characters read as whole metres, times 1000. The rows and columns beside the seams
between tiles are reported separately, as that is where a misplaced tile would show first.
Exits non-zero on any mismatch.
"""
import os
import subprocess
import sys
import tempfile

import numpy
from osgeo import gdal

SPACING_MM = 50000.0  # one mesh step at density 1/1 and ratio 100
TILE = 200  # grid points per tile side


def fail(text):
    print("check_gdal: " + text, file=sys.stderr)
    sys.exit(1)


def atof(text):
    """C's atof for the texts the elevation rule leaves: optional blanks, sign, digits."""
    text = text.lstrip(" \t")
    end = 0
    if end < len(text) and text[end] in "+-":
        end += 1
    start_digits = end
    while end < len(text) and (text[end].isdigit() or text[end] == "."):
        end += 1
    if end == start_digits:
        return 0.0
    try:
        return float(text[:end])
    except ValueError:
        return 0.0


def expected_z_text(field_tenths, sea):
    """The Z text we must write for a field GDAL reads as field_tenths × 0.1 m."""
    field = "%5d" % field_tenths
    text = sea if field == "-9999" else field
    return "%f" % (atof(text[:4]) * 1000.0)


def read_faces(path):
    """Yields the four corners (x, y, z texts) of every 3DFACE, in file order."""
    with open(path, "rb") as f:
        lines = f.read().decode("cp932").split("\r\n")
    i = 0
    count = len(lines) - 1
    while i < count:
        if lines[i] == "  0" and lines[i + 1] == "3DFACE":
            i += 2
            corner = {}
            while i < count and lines[i] != "  0":
                corner[int(lines[i])] = lines[i + 1]
                i += 2
            yield [(corner[10 + k], corner[20 + k], corner[30 + k]) for k in range(4)]
        else:
            i += 2


def mosaic(tiles, folder):
    """GDAL's mosaic of the tiles as an array of tenths of metres (int), and its geotransform."""
    vrt = os.path.join(folder, "mosaic.vrt")
    subprocess.run(["gdalbuildvrt", "-q", vrt] + tiles, check=True)
    dataset = gdal.Open(vrt)
    values = dataset.GetRasterBand(1).ReadAsArray().astype(numpy.float64)
    return numpy.rint(values * 10.0).astype(numpy.int64), dataset.GetGeoTransform()


def main():
    dxf, sea, tiles = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as folder:
        tenths, transform = mosaic(tiles, folder)
    rows, columns = tenths.shape
    if rows % TILE or columns % TILE:
        fail(f"GDAL's mosaic is {columns} x {rows} points, not whole tiles")
    # The mosaic's north-western corner is that of one of the tiles: the one we put first.
    corners = {}
    for tile in tiles:
        t = gdal.Open(tile).GetGeoTransform()
        corners[(round(t[0], 9), round(t[3], 9))] = os.path.basename(tile)
    north_west = corners.get((round(transform[0], 9), round(transform[3], 9)))
    if north_west is None:
        fail("GDAL's mosaic starts at no tile's corner")

    z_of = {}  # z text per distinct elevation, formatted once
    expected = numpy.empty((rows, columns), dtype=object)
    for r in range(rows):
        for c in range(columns):
            value = int(tenths[r, c])
            text = z_of.get(value)
            if text is None:
                text = z_of[value] = expected_z_text(value, sea)
            expected[r, c] = text

    covered = numpy.zeros((rows, columns), dtype=bool)
    faces = 0
    mismatches = []
    seam_points = 0
    seam_rows = {r for r in range(rows) if r % TILE in (0, TILE - 1)} - {0, rows - 1}
    seam_columns = {c for c in range(columns) if c % TILE in (0, TILE - 1)} - {0, columns - 1}
    for face in read_faces(dxf):
        faces += 1
        for x_text, y_text, z_text in face:
            x, y = float(x_text), float(y_text)
            c, r = round(x / SPACING_MM), round(-y / SPACING_MM)
            if c * SPACING_MM != x or -r * SPACING_MM != y or not (0 <= r < rows and 0 <= c < columns):
                fail(f"face {faces}: corner ({x_text}, {y_text}) is not a grid point of GDAL's mosaic")
            if z_text != expected[r, c]:
                mismatches.append(f"row {r} column {c}: Z {z_text}, GDAL reads "
                                  f"{tenths[r, c] / 10:.1f} m, so {expected[r, c]}")
            elif not covered[r, c] and (r in seam_rows or c in seam_columns):
                seam_points += 1
            covered[r, c] = True
    if mismatches:
        fail(f"{len(mismatches)} corners differ from GDAL, first: " + "; ".join(mismatches[:5]))
    if not covered.all():
        r, c = numpy.argwhere(~covered)[0]
        fail(f"{int((~covered).sum())} grid points have no face, first row {r} column {c}")
    if faces != (rows - 1) * (columns - 1):
        fail(f"{faces} faces for a {columns} x {rows} grid")
    seams = f", {seam_points} points beside the seams" if seam_rows or seam_columns else ""
    print(f"check_gdal: {os.path.basename(dxf)}: {faces} faces, all {rows * columns} grid points "
          f"equal GDAL's mosaic of {len(tiles)} tile(s) from {north_west} (sea {sea!r}){seams}")


if __name__ == "__main__":
    main()
