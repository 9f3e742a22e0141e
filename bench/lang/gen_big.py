#!/usr/bin/env python3
"""Writes the same large program in the runtime's language and in Lua (50,000 lines by default),
for timing the compilers: `kestrel check big.kst` against `luac5.4 -p big.lua`.

usage: bench/lang/gen_big.py OUT_DIR [LINES]
"""
import os
import sys


def main():
    out = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 50000
    os.makedirs(out, exist_ok=True)
    kst, lua = [], []
    n = 0
    function = 0
    while n < lines:
        # A function of 20 lines: arithmetic, a loop, a condition, texts and an array.
        name = f"F{function}"
        kst += [f"Function {name}(a, b)", "{",
                "    s = 0;", "    t = \"text\" + a;",
                "    For (i = 0; i < 10; i++)", "    {",
                "        s += i * a - b / 2 + (i % 3);",
                "        If (s > 1000) s = s - 1000; Else s = s + 1;",
                "        v[i] = s;", "    }",
                "    While (s > 10) s = s / 2;",
                "    Return s + v[3];", "}"]
        lua += [f"function {name}(a, b)",
                "    local s = 0", "    local t = \"text\" .. a", "    local v = {}",
                "    for i = 0, 9 do",
                "        s = s + i * a - b / 2 + (i % 3)",
                "        if s > 1000 then s = s - 1000 else s = s + 1 end",
                "        v[i] = s", "    end",
                "    while s > 10 do s = s / 2 end",
                "    return s + v[3]", "end", ""]
        n += 13
        function += 1
    kst.append("x = F0(1, 2);")
    lua.append("local x = F0(1, 2)")
    with open(os.path.join(out, "big.kst"), "w") as f:
        f.write("\n".join(kst) + "\n")
    with open(os.path.join(out, "big.lua"), "w") as f:
        f.write("\n".join(lua) + "\n")
    print(f"{len(kst)} and {len(lua)} lines written to {out}")


if __name__ == "__main__":
    main()
