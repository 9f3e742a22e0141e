#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite.
#   scripts/run-tests.sh           the dev preset (optimised, warnings as errors)
#   scripts/run-tests.sh --asan    the same suite under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
preset=dev
[ "${1:-}" = "--asan" ] && preset=asan
if [ -z "${KESTREL_SKIP_INSTALL:-}" ]; then bash scripts/install-deps.sh --editors; fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
