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
done
ls fuzz/seeds/fuzz_run | wc -l
