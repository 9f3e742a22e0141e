#!/usr/bin/env python3
"""Draws the demo's logo (Pictures/Logo.png): a round badge with a gradient and a white K, with
a transparent background. Plain Python, no imaging library: run it again to remake the file."""
import math
import os
import struct
import zlib

SIZE = 128


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def pixel(x, y):
    cx = cy = SIZE / 2 - 0.5
    r = math.hypot(x - cx, y - cy)
    if r > 60:
        return (0, 0, 0, 0)
    edge = min(1.0, 60 - r)  # soft rim
    t = r / 60
    red, green, blue = 255, int(200 - 150 * t), int(60 - 40 * t)
    strokes = [(44, 30, 44, 98), (46, 66, 86, 30), (54, 60, 88, 98)]
    if min(segment_distance(x, y, *s) for s in strokes) < 7:
        red, green, blue = 255, 255, 255
    elif r > 54:
        red, green, blue = 120, 30, 10
    return (red, green, blue, int(255 * edge))


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(os.path.join(here, "Pictures", "Logo.png"), "wb") as f:
        f.write(png(SIZE, SIZE, rows))
