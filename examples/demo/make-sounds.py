#!/usr/bin/env python3
"""Makes the demo's sounds: Sounds/Drop.wav (a short synthesised plop with a falling pitch) and
Musics/Tune.mid (a little piece written note by note). Plain Python: run it again to remake them."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def drop_wav():
    frames = []
    n = RATE * 18 // 100
    phase = 0.0
    for i in range(n):
        t = i / RATE
        freq = 900 * math.exp(-t * 9) + 180
        phase += 2 * math.pi * freq / RATE
        envelope = min(1.0, i / 60) * math.exp(-t * 16)
        frames.append(int(20000 * envelope * math.sin(phase)))
    data = b"".join(struct.pack("<h", s) for s in frames)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def tune_mid():
    # (note, beats) on a marimba, with a bass note under each bar; 480 ticks a beat at 132 bpm.
    melody = [(72, 1), (76, 1), (79, 1), (76, 1), (74, 1), (77, 1), (81, 2),
              (79, 1), (76, 1), (72, 1), (74, 1), (76, 2), (72, 2)]
    bass = [48, 50, 52, 48]
    events = []  # (tick, bytes)
    tick = 0
    for note, beats in melody:
        events.append((tick, bytes([0x90, note, 96])))
        events.append((tick + beats * 480 - 40, bytes([0x80, note, 0])))
        tick += beats * 480
    for bar, note in enumerate(bass):
        events.append((bar * 1920, bytes([0x91, note, 70])))
        events.append((bar * 1920 + 1880, bytes([0x81, note, 0])))
    events.sort(key=lambda e: e[0])
    track = varlen(0) + bytes([0xFF, 0x51, 0x03]) + (60000000 // 132).to_bytes(3, "big")
    track += varlen(0) + bytes([0xC0, 12]) + varlen(0) + bytes([0xC1, 32])
    last = 0
    for at, data in events:
        track += varlen(at - last) + data
        last = at
    track += varlen(0) + bytes([0xFF, 0x2F, 0x00])
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(track)) + track


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


write(os.path.join(HERE, "Sounds", "Drop.wav"), drop_wav())
write(os.path.join(HERE, "Musics", "Tune.mid"), tune_mid())
