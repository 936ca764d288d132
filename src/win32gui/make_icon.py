#!/usr/bin/env python3
"""Writes TOLVEN's application icon as a Windows .ico file: the terrain picture of the wx build
(src/gui/app_icon.cpp, drawn by the same rules) at 32 x 32 and 16 x 16, 16 colours each.

usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys

# The 16 colours of the classic Windows palette, in its usual order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, GREEN, OLIVE, NAVY, TEAL, SILVER, GRAY = (0, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (0, 128, 128), (192, 192, 192), (128, 128, 128)
LIME, YELLOW, BLUE, AQUA, WHITE = (0, 255, 0), (255, 255, 0), (0, 0, 255), (0, 255, 255), (255, 255, 255)


def ridge_height(u):
    main_peak = 0.78 * math.exp(-math.pow((u - 0.40) / 0.20, 2))
    side_peak = 0.52 * math.exp(-math.pow((u - 0.80) / 0.15, 2))
    foothills = 0.22 + 0.04 * math.sin(u * 19.0)
    return max(main_peak, side_peak, foothills)


def pixel_colour(x, y, size):
    last = size - 1
    if x == 0 or y == 0 or x == last or y == last:
        return GRAY  # frame
    u = (x + 0.5) / size
    height = (size - y - 0.5) / size
    ridge = ridge_height(u)
    sea_level = 0.16
    if height > ridge:
        du, dv = u - 0.80, height - 0.80
        return YELLOW if du * du + dv * dv < 0.011 else AQUA  # sky with a sun in the north-east
    if height < sea_level and u > 0.58:
        return BLUE if (x + y) % 4 == 0 else NAVY  # sea in the east
    if ridge - height < 1.2 / size and height > 0.30:
        return BLACK  # the ridge line
    if height > 0.62:
        return WHITE  # snow
    if height > 0.48:
        return SILVER  # rock
    levels = 10 if size >= 32 else 5
    band = height * levels
    if band - math.floor(band) < (0.16 if size >= 32 else 0.0):
        return TEAL  # contour lines
    if height > 0.36:
        return OLIVE
    return GREEN if height > 0.24 else LIME


def icon_image(size):
    """One image of the .ico: a BITMAPINFOHEADER, the palette, 4-bit colour rows and the
    1-bit mask rows, both bottom-up and padded to four bytes; the mask is all opaque."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    colour_row = ((size * 4 + 31) // 32) * 4
    mask_row = ((size + 31) // 32) * 4
    colours = bytearray()
    for y in reversed(range(size)):
        row = bytearray(colour_row)
        for x in range(size):
            index = PALETTE.index(pixel_colour(x, y, size))
            row[x // 2] |= index << 4 if x % 2 == 0 else index
        colours += row
    mask = bytes(mask_row * size)
    return header + palette + bytes(colours) + mask


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [(size, icon_image(size)) for size in (32, 16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(sys.argv[1], 'wb') as ico:
        ico.write(out)


if __name__ == '__main__':
    main()
