#!/usr/bin/env python3
"""Runs the language benchmarks of this folder in the runtime, Lua 5.4 and Python 3, interleaved
round by round so that a noisy machine affects all three alike, and prints the median time of
each program with the ratios against Lua and Python and their geometric means.

usage: bench/lang/run.py [--kestrel PATH] [--rounds N] [NAME ...]
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BENCHMARKS = ["fib", "loops", "floats", "strings", "array1d", "array2d", "calls", "sieve", "builtin_sqrt",
              "builtin_binary", "float_calls", "members", "text_build", "sprites", "words"]


def run_once(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr.decode(errors='replace')}")
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(HERE))
    parser.add_argument("--kestrel", default=os.path.join(root, "build", "release", "kestrel"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("names", nargs="*", default=BENCHMARKS)
    args = parser.parse_args()
    lua = shutil.which("lua5.4") or sys.exit("lua5.4 is not installed (scripts/install-deps.sh --bench)")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

    peers = {
        "kestrel": lambda name: [args.kestrel, "run", os.path.join(HERE, name + ".kst")],
        "lua": lambda name: [lua, os.path.join(HERE, name + ".lua")],
        "python": lambda name: [python, os.path.join(HERE, name + ".py")],
    }
    times = {(name, peer): [] for name in args.names for peer in peers}
    for round_number in range(args.rounds):
        for name in args.names:
            for peer, command in peers.items():
                times[(name, peer)].append(run_once(command(name)))
        print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)

    print(f"{'benchmark':<12} {'kestrel s':>10} {'lua s':>8} {'python s':>9} {'vs lua':>8} {'vs python':>10}")
    lua_ratios, python_ratios = [], []
    for name in args.names:
        k, l, p = (statistics.median(times[(name, peer)]) for peer in peers)
        lua_ratios.append(k / l)
        python_ratios.append(k / p)
        print(f"{name:<12} {k:>10.3f} {l:>8.3f} {p:>9.3f} {k / l:>8.2f} {k / p:>10.2f}")
    geo = lambda values: math.exp(sum(math.log(v) for v in values) / len(values))
    print(f"{'geomean':<12} {'':>10} {'':>8} {'':>9} {geo(lua_ratios):>8.2f} {geo(python_ratios):>10.2f}")
    print("ratios are time of the runtime divided by time of the peer: below 1 is faster")


if __name__ == "__main__":
    main()
