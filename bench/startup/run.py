#!/usr/bin/env python3
"""Whole-process start-up: the empty program against Lua 5.4 and Python 3.

usage: bench/startup/run.py [--kestrel PATH] [--runs N]

Runs `kestrel run` of an empty program, `lua5.4 -e ''` and `python3 -c ''` in turns (so that the
machine's noise falls on all three alike), and prints the median wall time, the peak resident
memory and the number of shared libraries loaded, with kestrel's ratios to the others.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def run_once(command):
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, _ = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    return elapsed


def peak_kb(command):
    # Through /usr/bin/time: a child's own maximum would count the forking Python's pages.
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr
    return int(out.strip().splitlines()[-1])


def libraries(command):
    env = dict(os.environ, LD_DEBUG="libs")
    out = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return sum(1 for line in out.splitlines() if "calling init:" in line)


def main():
    root = os.path.dirname(os.path.dirname(HERE))
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrel", default=os.path.join(root, "build", "release", "kestrel"))
    parser.add_argument("--runs", type=int, default=50)
    args = parser.parse_args()
    with tempfile.NamedTemporaryFile("w", suffix=".kst", delete=False) as f:
        empty = f.name
    try:
        commands = {
            "kestrel": [args.kestrel, "run", empty],
            "lua": ["lua5.4", "-e", ""],
            "python": ["python3", "-c", ""],
        }
        times = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        for name, command in commands.items():  # warm the file cache
            run_once(command)
        for _ in range(args.runs):
            for name, command in commands.items():
                times[name].append(run_once(command))
        for name, command in commands.items():
            peaks[name] = max(peak_kb(command) for _ in range(5))
        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"{'program':<10} {'median ms':>10} {'peak MB':>8} {'libraries':>10}")
        for name, command in commands.items():
            print(f"{name:<10} {median[name] * 1000:>10.2f} {peaks[name] / 1024:>8.1f} {libraries(command):>10}")
        for peer in ("lua", "python"):
            print(f"kestrel vs {peer}: time {median['kestrel'] / median[peer]:.2f}x, "
                  f"peak memory {peaks['kestrel'] / peaks[peer]:.2f}x")
    finally:
        os.unlink(empty)


if __name__ == "__main__":
    main()
