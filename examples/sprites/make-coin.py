#!/usr/bin/env python3
"""Draws the frames of the sprites example's coin (Animations/Coin.frames/*.png): a gold disc
seen turning about its vertical axis, on a transparent background. Plain Python, no imaging
library: run it again to remake the files."""
import math
import os
import struct
import zlib

SIZE = 32
FRAMES = 8


def png(path, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def frame(n):
    width = abs(math.cos(n * math.pi / FRAMES)) * (SIZE / 2 - 1) + 1
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            dx = (x + 0.5 - SIZE / 2) / width
            dy = (y + 0.5 - SIZE / 2) / (SIZE / 2 - 1)
            d = dx * dx + dy * dy
            if d <= 1:
                shade = int(150 + 100 * (1 - d))
                row += [255, shade, 40, 255]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Animations", "Coin.frames")
os.makedirs(here, exist_ok=True)
for n in range(FRAMES):
    png(os.path.join(here, "%02d.png" % n), frame(n))
