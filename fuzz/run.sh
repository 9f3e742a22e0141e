#!/usr/bin/env bash
# Builds the fuzz preset and runs one fuzz target for a given time.
#   fuzz/run.sh TARGET [SECONDS]      e.g. fuzz/run.sh fuzz_pack 600
# The corpus lives in fuzz/corpus-TARGET (seeded from fuzz/seeds/TARGET when it exists, and by
# fuzz/make-seeds.sh); crashes go to fuzz/artifacts/. Inputs that once crashed belong in
# tests/ as regression cases.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh TARGET [SECONDS]}
seconds=${2:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target"
corpus=fuzz/corpus-$target
mkdir -p "$corpus" fuzz/artifacts
if [ -d "fuzz/seeds/$target" ]; then cp -n fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true; fi
exe=$(find build/fuzz -name "$target" -type f -perm -u+x | head -1)
"$exe" "$corpus" -max_total_time="$seconds" -artifact_prefix=fuzz/artifacts/ -print_final_stats=1 \
  -rss_limit_mb=2048 -timeout=10
