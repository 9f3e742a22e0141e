#!/usr/bin/env python3
"""Makes the arcade game's assets: the animations Animations/Rock.frames (a lumpy rock turning)
and Animations/Boom.frames (a burst of fire), the sound effects Sounds/Shot.wav, Sounds/Boom.wav
and Sounds/Hit.wav (synthesised), and the music Musics/Theme.mid (written note by note).
Plain Python, no imaging or sound library: run it again to remake the files."""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def png(path, size, pixel):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = []
    for y in range(size):
        row = b"\0"
        for x in range(size):
            row += bytes(pixel(x + 0.5 - size / 2, y + 0.5 - size / 2))
        rows.append(row)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


def frames_folder(name):
    path = os.path.join(HERE, "Animations", name + ".frames")
    os.makedirs(path, exist_ok=True)
    return path


def rock_frames():
    # A rock with a bumpy outline and two craters, turning a sixteenth of a turn a frame.
    size, count = 36, 16
    bumps = [1.0, 0.86, 0.95, 0.8, 1.0, 0.9, 0.78, 0.96]
    for n in range(count):
        turn = n * 2 * math.pi / count

        def pixel(x, y):
            angle = math.atan2(y, x) - turn
            k = (angle / (2 * math.pi) * len(bumps)) % len(bumps)
            i = int(k)
            f = k - i
            edge = (bumps[i] * (1 - f) + bumps[(i + 1) % len(bumps)] * f) * (size / 2 - 1)
            d = math.hypot(x, y)
            if d > edge:
                return (0, 0, 0, 0)
            shade = 0.55 + 0.45 * (1 - d / edge) - 0.25 * (x + y) / size
            for cx, cy, r in ((6, -4, 4.5), (-5, 6, 3.5)):
                px = cx * math.cos(turn) - cy * math.sin(turn)
                py = cx * math.sin(turn) + cy * math.cos(turn)
                if math.hypot(x - px, y - py) < r:
                    shade -= 0.3
            shade = max(0.15, min(1.0, shade))
            return (int(170 * shade), int(130 * shade), int(100 * shade), 255)

        png(os.path.join(frames_folder("Rock"), "%02d.png" % n), size, pixel)


def boom_frames():
    # A ball of fire that grows, yellows to red and breaks up into sparks.
    size, count = 48, 10
    rng = random.Random(7)
    sparks = [(rng.uniform(0, 2 * math.pi), rng.uniform(0.5, 1.0)) for _ in range(40)]
    for n in range(count):
        t = (n + 1) / count
        radius = (size / 2 - 2) * math.sqrt(t)

        def pixel(x, y):
            d = math.hypot(x, y)
            if d < radius * (1 - t):
                heat = 1 - d / max(1.0, radius)
                return (255, int(120 + 135 * heat * (1 - t)), int(60 * heat * (1 - t)), 255)
            for angle, speed in sparks:
                sx = math.cos(angle) * radius * speed
                sy = math.sin(angle) * radius * speed
                if math.hypot(x - sx, y - sy) < 1.8 * (1.2 - t):
                    return (255, int(220 * (1 - t)) + 30, 40, 255)
            return (0, 0, 0, 0)

        png(os.path.join(frames_folder("Boom"), "%02d.png" % n), size, pixel)


def wav(name, samples):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(s)))) for s in samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    os.makedirs(os.path.join(HERE, "Sounds"), exist_ok=True)
    with open(os.path.join(HERE, "Sounds", name + ".wav"), "wb") as f:
        f.write(header + data)


def shot():
    # A square wave sweeping down fast: the laser's "pew".
    out, phase = [], 0.0
    n = RATE * 12 // 100
    for i in range(n):
        t = i / RATE
        phase += (1800 * math.exp(-t * 18) + 300) / RATE
        out.append(9000 * (1 if phase % 1 < 0.5 else -1) * math.exp(-t * 14))
    return out


def boom():
    # Noise through a falling low-pass filter, with a thump under it.
    rng = random.Random(3)
    out, low = [], 0.0
    n = RATE * 6 // 10
    for i in range(n):
        t = i / RATE
        cut = 0.35 * math.exp(-t * 5) + 0.02
        low += cut * (rng.uniform(-1, 1) - low)
        thump = math.sin(2 * math.pi * (60 + 80 * math.exp(-t * 20)) * t)
        out.append((26000 * low * 2.5 + 9000 * thump) * math.exp(-t * 5))
    return out


def hit():
    # Two falling tones: the ship is hit.
    out = []
    n = RATE * 45 // 100
    for i in range(n):
        t = i / RATE
        f = 440 if t < 0.15 else 330 if t < 0.3 else 220
        out.append(12000 * math.sin(2 * math.pi * f * t) * (1 if (t * f) % 1 < 0.5 else 0.6) * math.exp(-t * 3))
    return out


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def theme():
    # Sixteen bars at 150 beats a minute: a lead on channel 0 (square lead), a bass line on
    # channel 1 (synth bass) and a drum beat on channel 9. 480 ticks a beat.
    beat = 480
    events = []  # (tick, bytes)
    events.append((0, bytes([0xC0, 80])))
    events.append((0, bytes([0xC1, 38])))
    chords = [45, 41, 43, 40]  # A, F, G, E roots
    lead = [
        [69, 72, 76, 72, 69, 72, 76, 79], [77, 76, 72, 69, 72, 74, 72, 69],
        [67, 71, 74, 71, 67, 71, 74, 79], [76, 75, 76, 71, 68, 71, 76, 0],
    ]
    for rep in range(4):
        for bar in range(4):
            start = (rep * 4 + bar) * 4 * beat
            root = chords[bar]
            for eighth in range(8):
                t = start + eighth * beat // 2
                note = root + (12 if eighth % 2 else 0)
                events.append((t, bytes([0x91, note, 90])))
                events.append((t + beat // 2 - 30, bytes([0x81, note, 0])))
                drum = 36 if eighth % 4 == 0 else 38 if eighth % 4 == 2 else 42
                events.append((t, bytes([0x99, drum, 100 if drum != 42 else 60])))
                events.append((t + 60, bytes([0x89, drum, 0])))
                note = lead[bar][eighth]
                if rep > 0 and note:
                    events.append((t, bytes([0x90, note, 84])))
                    events.append((t + beat // 2 - 40, bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90))
    track = b"\x00\xFF\x51\x03" + struct.pack(">I", 60000000 // 150)[1:]
    last = 0
    for tick, data in events:
        track += varlen(tick - last) + data
        last = tick
    track += b"\x00\xFF\x2F\x00"
    os.makedirs(os.path.join(HERE, "Musics"), exist_ok=True)
    with open(os.path.join(HERE, "Musics", "Theme.mid"), "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, beat))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


rock_frames()
boom_frames()
wav("Shot", shot())
wav("Boom", boom())
wav("Hit", hit())
theme()
