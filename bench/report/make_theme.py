#!/usr/bin/env python3
"""Writes a generated icon theme for timing the check report: COUNT pictures
in folders SIZExSIZE/CONTEXT (about 250 to a folder, as real themes hold),
icons of 16 to 256 pixels, every third one with alpha, one in 500 cut short
(a failure) and one in 2,000 too large for the module.

Usage: make_theme.py FOLDER COUNT
"""
import os
import struct
import sys
import zlib

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
CONTEXTS = ("actions", "apps", "categories", "devices", "emblems", "mimetypes",
            "places", "status")
PER_FOLDER = 250


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, alpha, seed):
    colour = bytes(((seed * 37) % 256, (seed * 91) % 256, (seed * 17) % 256))
    pixel = colour + (bytes(((seed * 5) % 255,)) if alpha else b"")
    row = b"\0" + pixel * width
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(row * height, 6)) + chunk(b"IEND", b""))


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    made = 0
    folder_number = 0
    while made < count:
        size = SIZES[folder_number % len(SIZES)]
        context = CONTEXTS[(folder_number // len(SIZES)) % len(CONTEXTS)]
        group = "%s/%dx%d/%s-%d" % (folder, size, size, context, folder_number // 64)
        os.makedirs(group, exist_ok=True)
        for i in range(min(PER_FOLDER, count - made)):
            data = png(size, size, made % 3 == 0, made)
            if made % 2000 == 1999:
                data = png(1920, 1200, False, made)
            elif made % 500 == 499:
                data = data[:40]
            with open("%s/icon-%05d.png" % (group, made), "wb") as f:
                f.write(data)
            made += 1
        folder_number += 1


if __name__ == "__main__":
    main()
