#!/usr/bin/env python3
"""Generates programs that create, call and delete script objects in random orders (objects
deleted inside their own methods, by other objects' methods, in the middle of member chains, of
indices and of assignments) and runs each with the runtime. A run may end normally or with a
script error; dying by a signal (or an AddressSanitizer report, with an ASan build) is a fault,
and the program is kept in fuzz/artifacts/.

usage: fuzz/lang/lifetimes.py [--kestrel PATH] [--count N] [--seed S]
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

PRELUDE = """Function Node(n)
{
    This.n = n;
    This.list[1] = n;
    This.Kill = Kill;
    This.Poke = Poke;
    This.Other = Other;
    This.Chain = ChainTo;
    This.next = 0;
}
Function Kill() { Delete This; g = g + 1; Return n; }
Function Poke() { This.n = This.n + 1; Return This.n; }
Function Other(i) { If (pool[i] != 0) Delete pool[i]; This.n = n + 1; Return This; }
Function ChainTo(o) { This.next = o; Return This; }
Function Drop(i) { If (pool[i] != 0) Delete pool[i]; Return i; }
g = 0;
pool[7] = 0;
For (k = 0; k < 8; k++) pool[k] = 0;
x = 0;
y = 0;
"""


def statement(rng):
    i, j = rng.randrange(8), rng.randrange(8)
    choices = [
        f"pool[{i}] = New Node({rng.randrange(100)});",
        f"If (pool[{i}] != 0) x = pool[{i}].Kill();",
        f"If (pool[{i}] != 0) x = pool[{i}].Poke();",
        f"If (pool[{i}] != 0) x = pool[{i}].Other({j});",
        f"If (pool[{i}] != 0) x = pool[{i}].Other({i}).n;",
        f"If (pool[{i}] != 0) pool[{i}].n = Drop({i});",
        f"If (pool[{i}] != 0) pool[{i}].n += Drop({i});",
        f"If (pool[{i}] != 0) x = pool[{i}].list[Drop({i})];",
        f"If (pool[{i}] != 0) pool[{i}].list[Drop({i})] = 3;",
        f"If (pool[{i}] && pool[{j}]) pool[{i}].Chain(pool[{j}]);",
        f"If (pool[{i}] != 0) If (pool[{i}].next != 0) x = pool[{i}].next.Kill();",
        f"If (pool[{i}] != 0) Delete pool[{i}];",
        f"y = pool[{i}];",
        f"If (y != 0) x = y.Poke();",
    ]
    return rng.choice(choices)


def program(rng):
    lines = [PRELUDE]
    for _ in range(rng.randrange(5, 60)):
        lines.append(statement(rng))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrel", default=os.path.join(ROOT, "build", "dev", "kestrel"))
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    faults = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "lifetime.kst")
        for n in range(args.count):
            text = program(rng)
            with open(path, "w") as f:
                f.write(text)
            done = subprocess.run([args.kestrel, "run", "--headless", path], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=60)
            if done.returncode < 0 or done.returncode > 2 or b"AddressSanitizer" in done.stderr:
                faults += 1
                os.makedirs(os.path.join(ROOT, "fuzz", "artifacts"), exist_ok=True)
                kept = os.path.join(ROOT, "fuzz", "artifacts", f"lifetime-{args.seed}-{n}.kst")
                with open(kept, "w") as f:
                    f.write(text)
                print(f"fault (status {done.returncode}): {kept}", file=sys.stderr)
    print(f"{args.count} programs, {faults} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
