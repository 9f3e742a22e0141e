#!/usr/bin/env python3
"""Generates programs that create, call and delete script objects in random orders (objects
deleted inside their own methods, by other objects' methods, in the middle of member chains, of
indices and of assignments) and built-in ones (timers deleted by their own ticks, windows and
their buttons deleted by timer handlers, by the arguments of their own members and by the value
of an event assignment), and runs each with the runtime. A run may end normally or with a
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
wins[3] = 0; timers[3] = 0; btns[3] = 0;
For (k = 0; k < 4; k++) { wins[k] = 0; timers[k] = 0; btns[k] = 0; }
Function DropWin(i) { If (wins[i] != 0) Delete wins[i]; Return 5; }
Function DropTimer(i) { If (timers[i] != 0) Delete timers[i]; Return 0; }
Function DropButton(i) { If (btns[i] != 0) Delete btns[i]; Return 7; }
"""

# Handlers of the built-in objects: each program gets its own bodies.
HANDLERS = ["Tick0", "Tick1", "Click0", "Click1"]


def builtin_statement(rng, in_handler):
    i, j = rng.randrange(4), rng.randrange(4)
    h = rng.choice(HANDLERS)
    choices = [
        f"If (timers[{i}] != 0) Delete timers[{i}];",
        f"If (wins[{i}] != 0) Delete wins[{i}];",
        f"If (btns[{i}] != 0) Delete btns[{i}];",
        f"timers[{i}] = New Timer({rng.randrange(1, 30)}); timers[{i}].OnTimeElapsed = {h}; timers[{i}].Start();",
        f"wins[{i}] = New Window(\"w{i}\", 60, 40);",
        f"If (wins[{j}] != 0) {{ btns[{i}] = New Button(wins[{j}], \"b\"); btns[{i}].OnClick = {h}; }}",
        f"If (wins[{i}] != 0) wins[{i}].SetText(DropWin({j}));",
        f"If (wins[{i}] != 0) x = wins[{i}].GetWidth(DropWin({i}));",
        f"If (btns[{i}] != 0) btns[{i}].SetText(DropButton({i}));",
        f"If (btns[{i}] != 0) btns[{i}].SetText(DropWin({j}));",
        f"If (timers[{i}] != 0) timers[{i}].SetInterval(DropTimer({i}) + 5);",
        f"If (timers[{i}] != 0) timers[{i}].OnTimeElapsed = DropTimer({i});",
        f"If (wins[{i}] != 0) wins[{i}].OnKeyDown = DropWin({i});",
        f"If (timers[{i}] != 0) timers[{i}].Stop();",
        f"If (wins[{i}] != 0) x = wins[{i}].GetWidth();",
        # A built-in object called straight from a name, the name changed or the object deleted
        # by an argument.
        f"w = wins[{i}]; If (w != 0) x = w.GetWidth(DropWin({i}));",
        f"w = wins[{i}]; If (w != 0) w.SetText(DropWin({j}));",
        f"t2 = timers[{i}]; If (t2 != 0) t2.SetInterval(DropTimer({i}) + 5);",
        f"w = wins[{i}]; If (w != 0) {{ x = w.GetWidth(); w = 0; }}",
        "Program.Wait(" + str(rng.randrange(1, 40)) + ");",
    ]
    if in_handler:
        choices += ["Delete t;", "If (t != 0) t.Stop();", "If (t != 0) x = t.GetInterval();"]
    return rng.choice(choices)


def handler(rng, name):
    body = [builtin_statement(rng, True) for _ in range(rng.randrange(1, 5))]
    if rng.randrange(3) == 0:
        body.append(statement(rng))
    return f"Function {name}(t) {{ g = g + 1; {' '.join(body)} }}"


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


def program(rng, builtins):
    lines = [PRELUDE]
    if builtins:
        lines += [handler(rng, name) for name in HANDLERS]
    for _ in range(rng.randrange(5, 60)):
        lines.append(builtin_statement(rng, False) if builtins and rng.randrange(2) == 0 else statement(rng))
    if builtins:
        lines.append("Program.Wait(100);")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kestrel", default=os.path.join(ROOT, "build", "dev", "kestrel"))
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--script-only", action="store_true", help="script objects only, no built-in ones")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    faults = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "lifetime.kst")
        for n in range(args.count):
            text = program(rng, not args.script_only)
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
