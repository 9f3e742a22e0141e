#!/usr/bin/env python3
"""Runs bench/lang/objects.kst (New Binary, AllocateData, Delete in a loop) and a variant that
leaves the objects to the collection, for growing counts, and prints each run's peak resident
memory: the figures must stay flat as the count grows.

usage: bench/lang/flat_memory.py [--kestrel PATH]
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTED = """n = Program.GetArgument(0).GetInt();
For (i = 0; i < n; i++) { b = New Binary(); b.AllocateData(64); }
"""


def peak_kb(command):
    # GNU time measures the program alone (a child of this script would also count the memory
    # it inherited from Python before its exec).
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr}")
    return int(done.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(HERE))
    parser.add_argument("--kestrel", default=os.path.join(root, "build", "release", "kestrel"))
    args = parser.parse_args()
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time is not installed (scripts/install-deps.sh --bench)")
    with tempfile.TemporaryDirectory() as folder:
        collected = os.path.join(folder, "collected.kst")
        with open(collected, "w") as f:
            f.write(COLLECTED)
        print(f"{'objects':>10} {'deleted KB':>11} {'collected KB':>13}")
        for count in (10_000, 100_000, 1_000_000, 3_000_000):
            deleted = peak_kb([args.kestrel, "run", os.path.join(HERE, "objects.kst"), str(count)])
            left = peak_kb([args.kestrel, "run", collected, str(count)])
            print(f"{count:>10} {deleted:>11} {left:>13}")


if __name__ == "__main__":
    main()
