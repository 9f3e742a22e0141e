#!/usr/bin/env bash
# Installs what is needed, builds the runtime, packs the bundled example into a stand-alone
# program and runs it (without a display it runs headless).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${KESTREL_SKIP_INSTALL:-}" ]; then bash scripts/install-deps.sh; fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target kestrel
./build/dev/kestrel pack examples/hello -o build/hello
echo "packed examples/hello into build/hello; running it"
./build/hello
echo "build/hello ended with status $?"
