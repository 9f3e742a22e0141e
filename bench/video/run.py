#!/usr/bin/env python3
"""Video decoding, whole programs, against the ffmpeg command-line tool in the same run.

* decode: every frame of a 640x480 and a 1920x1080 clip (H.264 in MP4 and MPEG-4 video in AVI,
  made here with ffmpeg from its test pattern) decoded into a 32-bit Surface by a script that
  steps through the frames with Video.SetFrame, against `ffmpeg -i CLIP -f null -` and the same
  with `-pix_fmt bgra` (which also converts every frame to 32-bit pixels). Frames per second of
  the whole program (start-up included for both sides), median of interleaved rounds.
* play: the CPU share (user + system time over wall time, of one core) of playing a 640x480 clip
  with sound at its own rate in a headless run, against `ffmpeg -re` decoding it to 32-bit
  pixels at its own rate.

usage: bench/video/run.py [--kestrel PATH] [--rounds N] [--seconds N] [decode] [play]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DECODE_KST = """s = New Surface({width}, {height}); v = New Video(s, "{path}");
n = v.GetNFrames();
For (f = 0; f < n; f++) {{ v.SetFrame(f); }}
If (v.IsError()) {{ Program.Exit(1); }}
"""
PLAY_KST = """s = New Surface({width}, {height}); v = New Video(s, "{path}");
v.Play();
While (v.IsPlaying()) {{ Program.Wait(20); }}
"""

CLIPS = [
    # name, size, codec options
    ("640x480 h264.mp4", "640x480", "-c:v libx264 -preset medium -pix_fmt yuv420p"),
    ("640x480 mpeg4.avi", "640x480", "-c:v mpeg4 -q:v 3"),
    ("1920x1080 h264.mp4", "1920x1080", "-c:v libx264 -preset medium -pix_fmt yuv420p"),
    ("1920x1080 mpeg4.avi", "1920x1080", "-c:v mpeg4 -q:v 3"),
]


def run_once(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    err = process.stderr.read().decode(errors="replace")
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}\n{err}")
    return elapsed, usage.ru_utime + usage.ru_stime


def make_clip(path, size, codec, seconds, sound=False):
    sources = f"-f lavfi -i testsrc2=size={size}:rate=25:duration={seconds}"
    if sound:
        sources += f" -f lavfi -i sine=frequency=440:duration={seconds} -c:a aac"
    subprocess.run(f"ffmpeg -v error -y {sources} {codec} -g 50 '{path}'", shell=True, check=True)


def frame_count(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                          "stream=nb_read_packets", "-of", "csv=p=0", path], capture_output=True, text=True).stdout
    return int(out.strip())


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--kestrel", default=os.path.join(root, "build", "release", "kestrel"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=8)
    parser.add_argument("names", nargs="*", default=["decode", "play"])
    args = parser.parse_args()
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        sys.exit("the ffmpeg command-line tool is needed")

    work = tempfile.mkdtemp(prefix="kestrel-video-bench-")
    try:
        def script(name, text):
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        if "decode" in args.names:
            peers = {}
            frames = {}
            for index, (name, size, codec) in enumerate(CLIPS):
                path = os.path.join(work, name.replace(" ", "-"))
                make_clip(path, size, codec, args.seconds)
                frames[name] = frame_count(path)
                width, height = size.split("x")
                kst = script(f"d{index}.kst", DECODE_KST.format(width=width, height=height, path=path))
                peers[(name, "kestrel")] = [args.kestrel, "run", "--headless", kst]
                peers[(name, "ffmpeg")] = [ffmpeg, "-v", "error", "-i", path, "-f", "null", "-"]
                peers[(name, "ffmpeg bgra")] = [ffmpeg, "-v", "error", "-i", path, "-pix_fmt", "bgra", "-f", "null", "-"]
            results = {key: [] for key in peers}
            for round_number in range(args.rounds):
                for key, command in peers.items():
                    results[key].append(run_once(command))
                print(f"decode: round {round_number + 1} of {args.rounds} done", file=sys.stderr)
            # Wall time suffers most from a busy machine; the processor time (user + system, all
            # threads) is printed beside it.
            print(f"{'clip':<22} {'program':<12} {'frames':>6} {'median s':>9} {'fps':>8} {'cpu s':>7}")
            wall = {key: statistics.median(w for w, _ in runs) for key, runs in results.items()}
            cpu = {key: statistics.median(c for _, c in runs) for key, runs in results.items()}
            for (name, program) in results:
                median = wall[(name, program)]
                print(f"{name:<22} {program:<12} {frames[name]:>6} {median:>9.3f} {frames[name] / median:>8.1f} "
                      f"{cpu[(name, program)]:>7.2f}")
            for name, _, _ in CLIPS:
                for peer in ("ffmpeg", "ffmpeg bgra"):
                    print(f"{name}: kestrel frame rate / {peer}'s: {wall[(name, peer)] / wall[(name, 'kestrel')]:.2f}"
                          f" (processor time {cpu[(name, peer)] / cpu[(name, 'kestrel')]:.2f})")

        if "play" in args.names:
            path = os.path.join(work, "play-640x480.mp4")
            make_clip(path, "640x480", "-c:v libx264 -preset medium -pix_fmt yuv420p", args.seconds, sound=True)
            kst = script("play.kst", PLAY_KST.format(width=640, height=480, path=path))
            peers = {
                "kestrel": [args.kestrel, "run", "--headless", kst],
                "ffmpeg -re": [ffmpeg, "-v", "error", "-re", "-i", path, "-pix_fmt", "bgra", "-f", "null", "-"],
            }
            shares = {key: [] for key in peers}
            walls = {key: [] for key in peers}
            for round_number in range(max(1, args.rounds // 2)):
                for key, command in peers.items():
                    wall, cpu = run_once(command)
                    walls[key].append(wall)
                    shares[key].append(cpu / wall)
                print(f"play: round {round_number + 1} done", file=sys.stderr)
            for key in peers:
                print(f"play 640x480 with sound, {key}: wall {statistics.median(walls[key]):.2f} s, "
                      f"CPU {100 * statistics.median(shares[key]):.1f} % of one core")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
