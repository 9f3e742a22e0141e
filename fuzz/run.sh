#!/usr/bin/env bash
# Builds the fuzz preset and runs one fuzz target for a given time.
#   fuzz/run.sh TARGET [SECONDS]      e.g. fuzz/run.sh fuzz_pack 600
# KESTREL_FUZZ_BUILD=DIR uses an already configured build directory instead of the preset's.
# The corpus lives in fuzz/corpus-TARGET (seeded from fuzz/seeds/TARGET when it exists, and by
# fuzz/make-seeds.sh); crashes go to fuzz/artifacts/. Inputs that once crashed belong in
# tests/ as regression cases.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run.sh TARGET [SECONDS]}
seconds=${2:-60}
build=${KESTREL_FUZZ_BUILD:-}
if [ -z "$build" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "$target"
  build=build/fuzz
else
  cmake --build "$build" --target "$target" -j1
fi
corpus=fuzz/corpus-$target
mkdir -p "$corpus" fuzz/artifacts
if [ -d "fuzz/seeds/$target" ]; then cp -n fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true; fi
exe=$(find "$build" -name "$target" -type f -perm -u+x | head -1)
# The language fuzzers take long texts too (deep nesting, long chains of operators).
max_len=()
case "$target" in fuzz_compile|fuzz_run) max_len=(-max_len="${KESTREL_FUZZ_MAX_LEN:-131072}") ;; esac
"$exe" "$corpus" -max_total_time="$seconds" -artifact_prefix=fuzz/artifacts/ -print_final_stats=1 \
  -rss_limit_mb=2048 -timeout=10 "${max_len[@]}"
