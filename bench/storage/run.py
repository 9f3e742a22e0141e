#!/usr/bin/env python3
"""Whole-program comparisons of file and settings work, interleaved round by round so that a
noisy machine affects every peer alike; prints median times, peak memory and the ratios.

* readline: every line of a large text file (default 200 MB, about 2 million lines) with
  File.ReadLn, against Lua's io.lines and Python's `for line in f`.
* ini: 10,000 keys read from a 10,000-key settings file, then 1,000 keys written into it, with
  the Ini class against Python's configparser (which saves the file after every key, as every
  Ini.SetValue does, and once more in a variant that saves only at the end).

usage: bench/storage/run.py [--kestrel PATH] [--rounds N] [--megabytes N] [readline] [ini]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

READLINE_KST = """f = New File("{path}", File.READONLY);
n = 0; total = f.GetLength();
While (f.GetPosition() < total) {{ l = f.ReadLn(); n++; }}
"""
READLINE_LUA = """local n = 0
for line in io.lines("{path}") do n = n + 1 end
"""
READLINE_PY = """n = 0
with open("{path}", "rb") as f:
    for line in f:
        n += 1
"""
INI_KST = """i = New Ini("{path}");
For (k = 0; k < 10000; k++) {{ v = i.GetStrValue("Settings", "key" + k); }}
For (k = 0; k < 1000; k++) {{ i.SetValue("Settings", "new" + k, "value " + k); }}
"""
INI_PY = """import configparser
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read("{path}")
for k in range(10000):
    v = c.get("Settings", "key%d" % k, fallback="")
for k in range(1000):
    c.set("Settings", "new%d" % k, "value %d" % k)
    {save_each}
with open("{path}", "w") as f:
    c.write(f)
"""


def run_once(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    err = process.stderr.read().decode(errors="replace")
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}\n{err}")
    return elapsed, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def make_text(path, megabytes):
    line = "The quick brown fox jumps over the lazy dog; 0123456789 and some more words to fill it up!\n"
    count = megabytes * 1024 * 1024 // len(line)
    with open(path, "w") as f:
        block = line * 1000
        for _ in range(count // 1000):
            f.write(block)
    return count // 1000 * 1000


def make_ini(path):
    with open(path, "w") as f:
        f.write("[Settings]\n")
        for k in range(10000):
            f.write(f"key{k}=value number {k}\n")


def main():
    parser = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--kestrel", default=os.path.join(root, "build", "release", "kestrel"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--megabytes", type=int, default=200)
    parser.add_argument("names", nargs="*", default=["readline", "ini"])
    args = parser.parse_args()
    lua = shutil.which("lua5.4")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

    work = tempfile.mkdtemp(prefix="kestrel-bench-")
    try:
        def script(name, text):
            path = os.path.join(work, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        peers = {}
        if "readline" in args.names:
            text = os.path.join(work, "big.txt")
            lines = make_text(text, args.megabytes)
            print(f"readline: {args.megabytes} MB, {lines} lines", file=sys.stderr)
            peers["readline kestrel"] = (None, [args.kestrel, "run", script("r.kst", READLINE_KST.format(path=text))])
            if lua:
                peers["readline lua"] = (None, [lua, script("r.lua", READLINE_LUA.format(path=text))])
            peers["readline python"] = (None, [python, script("r.py", READLINE_PY.format(path=text))])
        if "ini" in args.names:
            ini = os.path.join(work, "settings.ini")
            peers["ini kestrel"] = (ini, [args.kestrel, "run", script("i.kst", INI_KST.format(path=ini))])
            save_each = 'c.write(open("{0}", "w"))'.format(ini)
            peers["ini python (save each key)"] = (ini, [python, script("i.py", INI_PY.format(path=ini, save_each=save_each))])
            peers["ini python (save once)"] = (ini, [python, script("i1.py", INI_PY.format(path=ini, save_each="pass"))])

        results = {name: [] for name in peers}
        for round_number in range(args.rounds):
            for name, (ini_path, command) in peers.items():
                if ini_path:
                    make_ini(ini_path)
                results[name].append(run_once(command))
            print(f"round {round_number + 1} of {args.rounds} done", file=sys.stderr)

        # Wall time suffers most from a busy machine; the processor time (user + system) of the
        # process is printed beside it.
        print(f"{'program':<30} {'median s':>9} {'cpu s':>8} {'peak MB':>8}")
        medians = {}
        cpu = {}
        for name, runs in results.items():
            medians[name] = statistics.median(t for t, _, _ in runs)
            cpu[name] = statistics.median(c for _, _, c in runs)
            print(f"{name:<30} {medians[name]:>9.3f} {cpu[name]:>8.3f} {max(m for _, m, _ in runs):>8.1f}")
        for test, base in (("readline", "readline kestrel"), ("ini", "ini kestrel")):
            if base not in medians:
                continue
            for name, value in medians.items():
                if name.startswith(test) and name != base:
                    print(f"{base} / {name}: {medians[base] / value:.2f} (processor time {cpu[base] / cpu[name]:.2f})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
