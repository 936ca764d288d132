#!/usr/bin/python3
"""Reads a raster written by TOLVEN with GDAL and compares it with what the grid source holds.

    check_raster.py tif FILE EXPECTED.f32 COLUMNS ROWS WEST NORTH LON_STEP LAT_STEP EPSG
    check_raster.py png FILE EXPECTED.u16 COLUMNS ROWS WEST NORTH LON_STEP LAT_STEP EPSG

EXPECTED holds the heights every pixel should have (little-endian Float32 or UInt16, row-major);
WEST and NORTH are the outer corner of the north-western cell. Prints what differs and exits 1,
or prints "ok"."""
import struct
import sys

from osgeo import gdal
from osgeo_utils.samples import validate_cloud_optimized_geotiff

gdal.UseExceptions()


def main():
    kind, path, expected_path = sys.argv[1:4]
    columns, rows = int(sys.argv[4]), int(sys.argv[5])
    west, north, lon_step, lat_step = (float(v) for v in sys.argv[6:10])
    epsg = sys.argv[10]
    problems = []
    ds = gdal.Open(path)
    if (ds.RasterXSize, ds.RasterYSize, ds.RasterCount) != (columns, rows, 1):
        problems.append("size %d x %d x %d" % (ds.RasterXSize, ds.RasterYSize, ds.RasterCount))
    transform = ds.GetGeoTransform()
    wanted = (west, lon_step, 0.0, north, 0.0, -lat_step)
    if any(abs(a - b) > 1e-12 for a, b in zip(transform, wanted)):
        problems.append("geotransform %r, not %r" % (transform, wanted))
    band = ds.GetRasterBand(1)
    data = band.ReadRaster(0, 0, columns, rows)
    with open(expected_path, "rb") as f:
        expected = f.read()
    if kind == "tif":
        srs = ds.GetSpatialRef()
        if srs is None or srs.GetAuthorityCode(None) != epsg or not srs.IsGeographic():
            problems.append("CRS %s" % (srs.ExportToWkt() if srs else None))
        if ds.GetMetadataItem("AREA_OR_POINT") != "Area":
            problems.append("AREA_OR_POINT %s" % ds.GetMetadataItem("AREA_OR_POINT"))
        if band.DataType != gdal.GDT_Float32 or band.GetNoDataValue() != -9999:
            problems.append("type %d, no data %r" % (band.DataType, band.GetNoDataValue()))
        errors = validate_cloud_optimized_geotiff.validate(path, full_check=True)[0]
        problems += ["COG: " + e for e in errors]
        if max(columns, rows) > 512 and band.GetOverviewCount() == 0:
            problems.append("no overviews")
        size = 4
    else:
        if band.DataType != gdal.GDT_UInt16:
            problems.append("type %d" % band.DataType)
        if "Heights" not in (ds.GetMetadata() or {}):
            problems.append("no Heights text: %r" % ds.GetMetadata())
        size = 2
    if data != expected:
        fmt = "<%d%s" % (columns * rows, "f" if size == 4 else "H")
        got, want = struct.unpack(fmt, data), struct.unpack(fmt, expected)
        bad = [i for i in range(len(got)) if got[i] != want[i]]
        problems.append("%d pixels differ; first at row %d column %d: %r, not %r" % (
            len(bad), bad[0] // columns, bad[0] % columns, got[bad[0]], want[bad[0]]))
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("ok")


main()
