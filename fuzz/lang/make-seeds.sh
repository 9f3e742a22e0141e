#!/usr/bin/env bash
# Seeds for the language fuzzers: the bundled example, the benchmark programs and the scripts of
# the language tests (one per table row).
set -euo pipefail
cd "$(dirname "$0")/../.."
for target in fuzz_compile fuzz_run; do
  out=fuzz/seeds/$target
  mkdir -p "$out"
  cp examples/hello/Sources/Main.kst "$out/hello.kst"
  for f in bench/lang/*.kst; do cp "$f" "$out/"; done
  # Script texts from the table-driven tests: the second string of each {"name", "script", ...} row.
  python3 - "$out" <<'PY'
import re, sys, pathlib
out = pathlib.Path(sys.argv[1])
text = pathlib.Path("tests/lang/script_test.cpp").read_text()
for i, m in enumerate(re.finditer(r'\{"[^"]*",\s*"((?:[^"\\]|\\.)*)"', text)):
    script = bytes(m.group(1), "utf-8").decode("unicode_escape")
    (out / f"table{i:03}.kst").write_text(script)
PY
  # Deep nesting and long flat chains (the compiler bounds the first, runs the second), and
  # objects deleted while their own code runs.
  python3 - "$out" <<'PY'
import pathlib, sys
out = pathlib.Path(sys.argv[1])
seeds = {
    "deep_parens": "x = " + "(" * 3000 + "1" + ")" * 3000 + ";",
    "deep_ifs": "x = 1;\n" + "If (x) {\n" * 1000 + "x++;\n" + "}\n" * 1000,
    "deep_calls": "Function I(v) { Return v; }\nx = " + "I(" * 600 + "1" + ")" * 600 + ";",
    "long_sum": "x = 1" + " + 1" * 12000 + ";",
    "long_minus": "x = " + "- " * 20000 + "1;",
    "long_logic": "x = 1" + " && 1 || 0" * 5000 + ";",
    "long_assign": "x = 1" + " = 2" * 5000 + ";",
    "else_if_chain": "v = 7;\n" + "".join(f"{'If' if i == 0 else 'Else If'} (v == {i}) r = {i};\n" for i in range(2000)),
    "ternary_chain": "x = " + "0 ? 1 : " * 2000 + "2;",
    "delete_this": "Function Kill() { Delete This; g = v; Return This; }\n"
                   "Function Make() { This.v = 1; This.Kill = Kill; }\no = New Make(); r = o.Kill(); s = o.v;",
    "delete_in_index": "Function K() { Delete o; Return 0; }\nFunction Make() { This.a[1] = 2; }\n"
                       "o = New Make(); x = o.a[K()]; o = New Make(); o.v = K();",
}
for name, text in seeds.items():
    (out / f"{name}.kst").write_text(text)
PY
done
ls fuzz/seeds/fuzz_run | wc -l
