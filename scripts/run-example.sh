#!/usr/bin/env bash
# Installs what is needed, builds the runtime, packs the bundled demo into a stand-alone program
# and runs it: in a window when there is a display; without one it plays by itself off screen
# and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${KESTREL_SKIP_INSTALL:-}" ]; then bash scripts/install-deps.sh; fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target kestrel
./build/dev/kestrel pack examples/demo -o build/demo
echo "packed examples/demo into the stand-alone program build/demo"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "running it in a window (Escape or the close box ends it)"
  ./build/demo
else
  echo "no display: running it off screen"
  ./build/dev/kestrel run --screenshot build/demo.png build/demo auto
fi
echo "the demo ended"
