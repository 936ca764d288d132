#!/usr/bin/python3
"""Builds a DEM5A download of 8 x 8 secondary meshes (64 ZIPs of 100 tertiary-mesh XMLs each,
6,400 meshes) from one sample document, for the FGD mosaic's peak-memory measurement.

    make_mosaic.py SAMPLE.xml OUT_DIR

Every mesh carries the sample's tuples under its own mesh code and envelope; the ZIPs are
written once and kept (OUT_DIR/done marks a finished set)."""
import multiprocessing
import os
import sys
import zipfile

PRIMARY = "5339"  # primary mesh: 53 (35 deg 20' N) 39 (139 deg E)


def corners(code):
    south = (int(code[0:2]) * 24000 + int(code[4]) * 3000 + int(code[6]) * 300) / 36000
    west = ((int(code[2:4]) + 100) * 36000 + int(code[5]) * 4500 + int(code[7]) * 450) / 36000
    return south, west, south + 300 / 36000, west + 450 / 36000


def fmt(value):
    return ("%.9f" % value).rstrip("0").rstrip(".")


def one_secondary(job):
    template, out_dir, r, s = job
    secondary = "%s%d%d" % (PRIMARY, r, s)
    path = os.path.join(out_dir, "FG-GML-%s-DEM5A-20161001.zip" % secondary)
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for t in range(10):
            for u in range(10):
                code = "%s%d%d" % (secondary, t, u)
                s0, w0, n0, e0 = corners(code)
                xml = template.replace(b"53394500", code.encode())
                xml = xml.replace(b"35.666666667 139.625", ("%.9f %s" % (s0, fmt(w0))).encode(), 1)
                xml = xml.replace(b"35.675 139.6375", ("%s %s" % (fmt(n0), fmt(e0))).encode(), 1)
                name = "FG-GML-%s-%d%d-%d%d-DEM5A-20161001.xml" % (PRIMARY, r, s, t, u)
                z.writestr(name, xml)
    os.replace(path + ".part", path)
    return path


def main():
    sample, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    if os.path.exists(os.path.join(out_dir, "done")):
        return
    with open(sample, "rb") as f:
        template = f.read()
    jobs = [(template, out_dir, r, s) for r in range(8) for s in range(8)]
    with multiprocessing.Pool(4) as pool:
        pool.map(one_secondary, jobs)
    open(os.path.join(out_dir, "done"), "w").close()


if __name__ == "__main__":
    main()
