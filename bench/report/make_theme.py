#!/usr/bin/env python3
"""Writes a generated icon theme for timing the check and its report: COUNT
pictures in folders SIZExSIZE/CONTEXT (about 250 to a folder, as real
themes hold), icons of 16 to 256 pixels drawn as a theme's are: a shape
filled with a gradient over a transparent background, its edge smoothed by
coverage, a darker outline and an emblem inside; every other one a
symbolic icon, a flat grey glyph of bars. One in 10 is a copy of the icon
before it (themes hold the same icon under several names), one in 500 is
cut short (a failure) and one in 2,000 too large for the module.
Written with zlib's best compression.

Usage: make_theme.py FOLDER COUNT
"""
import math
import os
import random
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
CONTEXTS = ("actions", "apps", "categories", "devices", "emblems", "mimetypes",
            "places", "status")
PER_FOLDER = 250
# The shades of a gradient: rows of the same shade share their pixels, as
# a drawn gradient's neighbouring rows nearly do.
SHADES = 48


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, rows, alpha=True):
    """An 8-bit RGBA (or RGB) PNG of rows of pixel bytes."""
    data = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b""))


def clamp(value):
    return 0 if value < 0 else 255 if value > 255 else int(value)


def pixel(colour, alpha):
    return bytes((colour[0], colour[1], colour[2], clamp(alpha)))


def extent(shape, size, y, inset):
    """Where row y crosses the shape (a circle or a rounded square inset
    from the edges): its left and right edge as fractions, or None."""
    centre = (size - 1) / 2
    radius = size / 2 - inset
    dy = abs(y - centre)
    if shape == "circle":
        if dy >= radius:
            return None
        half = math.sqrt(radius * radius - dy * dy)
    else:
        corner = radius * 0.35
        if dy >= radius:
            return None
        over = dy - (radius - corner)
        half = radius - corner + math.sqrt(max(0.0, corner * corner - over * over)) if over > 0 \
            else radius
    return centre - half + 0.5, centre + half + 0.5


def paint(row, span, fill, edge_colour):
    """Paints the span of the row (a bytearray of pixels) from the fill row
    (as many pixels, their colours), its two ends covered in part."""
    if span is None:
        return
    size = len(row) // 4
    left, right = span
    first, last = max(int(math.floor(left)), 0), min(int(math.ceil(right)) - 1, size - 1)
    if last < first:
        return
    row[4 * first:4 * (last + 1)] = fill[4 * first:4 * (last + 1)]
    for x, cover in ((first, first + 1 - left), (last, right - last)):
        row[4 * x:4 * x + 4] = pixel(edge_colour, 255 * max(0.0, min(1.0, cover)))


def coloured(size, seed):
    rng = random.Random(seed)
    top = [rng.randrange(60, 256) for _ in range(3)]
    bottom = [clamp(c * rng.uniform(0.35, 0.8)) for c in top]
    outline = [clamp(c * 0.5) for c in bottom]
    emblem = [clamp(255 - c // 3) for c in top]
    shape = rng.choice(("circle", "square"))
    tilt = rng.uniform(-0.6, 0.6)  # the light falls from one side
    # A row of pixels for each shade, the colour drifting across the row.
    shades = []
    for s in range(SHADES):
        t = s / (SHADES - 1)
        base = [a + (b - a) * t for a, b in zip(top, bottom)]
        shades.append(b"".join(pixel([clamp(c + tilt * (x - size / 2) * 64 / size) for c in base], 255)
                               for x in range(size)))
    glyph = b"".join(pixel([clamp(c - x * 32 / size) for c in emblem], 230) for x in range(size))
    rows = []
    for y in range(size):
        row = bytearray(4 * size)
        paint(row, extent(shape, size, y, max(1.0, size / 14)),
              shades[min(SHADES - 1, y * SHADES // size)], outline)
        if size >= 22:
            paint(row, extent("circle" if shape == "square" else "square", size, y, size * 0.3),
                  glyph, emblem)
        rows.append(bytes(row))
    return rows


def symbolic(size, seed):
    rng = random.Random(seed)
    grey = [46, 52, 54]
    solid = pixel(grey, 255) * size
    # Bars across the icon, each a band of rows with its own width.
    bars = []
    for _ in range(rng.randrange(2, 5)):
        top = rng.uniform(0.1, 0.8)
        half = rng.uniform(0.1, 0.4)
        bars.append((top * size, (top + rng.uniform(0.06, 0.2)) * size,
                     (0.5 - half) * size, (0.5 + half) * size))
    rows = []
    for y in range(size):
        row = bytearray(4 * size)
        for top, bottom, left, right in bars:
            if top <= y < bottom:
                paint(row, (left, right), solid, grey)
        rows.append(bytes(row))
    return rows


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    made = 0
    folder_number = 0
    last = None
    while made < count:
        size = SIZES[folder_number % len(SIZES)]
        context = CONTEXTS[(folder_number // len(SIZES)) % len(CONTEXTS)]
        group = "%s/%dx%d/%s-%d" % (folder, size, size, context, folder_number // 64)
        os.makedirs(group, exist_ok=True)
        for i in range(min(PER_FOLDER, count - made)):
            if made % 2000 == 1999:
                data = png(1920, 1200, [bytes(3 * 1920)] * 1200, alpha=False)
            elif made % 10 == 9 and last is not None:
                data = last
            else:
                draw = symbolic if made % 2 else coloured
                data = png(size, size, draw(size, made))
                if made % 500 == 250:
                    data = data[:len(data) // 2]
            last = data
            with open("%s/icon-%05d.png" % (group, made), "wb") as f:
                f.write(data)
            made += 1
        folder_number += 1


if __name__ == "__main__":
    main()
