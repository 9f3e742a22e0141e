#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the runtime need.
# Usage: scripts/install-deps.sh [--bench] [--fuzz] [--editors]
#   --bench  also the peers that bench/ compares against (Lua, Python, pixman) and GNU time
#   --fuzz   also clang and its libFuzzer runtime
#   --editors  also Node.js and npm, and the grammar test tool (vscode-tmgrammar-test, from npm,
#            into editors/.tools) that tests the editor grammar
set -euo pipefail

pkgs=(
  build-essential cmake ninja-build pkg-config git ccache file python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev
  fonts-dejavu-core fonts-liberation2
  qt6-base-dev poppler-utils
  libffi-dev libcurl4-openssl-dev libsqlite3-dev
  libsdl2-dev libmpg123-dev libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont libopenmpt-dev
  libespeak-ng-dev espeak-ng-data libcdio-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
)
editors=0
for arg in "$@"; do
  case "$arg" in
    --bench) pkgs+=(lua5.4 python3 libpixman-1-dev time) ;;
    --fuzz) pkgs+=(clang libclang-rt-14-dev) ;;
    --editors)
      # A machine with its own Node.js (npm built in) keeps it: Debian's npm conflicts with it.
      command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)
      editors=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${pkgs[@]}" >/dev/null
echo "packages installed: ${#pkgs[@]}"

if [ "$editors" -eq 1 ]; then
  root="$(cd "$(dirname "$0")/.." && pwd)"
  # Without the npm registry the grammar test is skipped (it says so); the rest goes on.
  if npm install --prefix "$root/editors/.tools" --no-audit --no-fund --loglevel=error vscode-tmgrammar-test@0.1.3 >/dev/null; then
    echo "grammar test tool installed in editors/.tools"
  else
    echo "warning: the grammar test tool could not be installed from npm; its test will be skipped" >&2
  fi
fi
