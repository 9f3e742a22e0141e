#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the runtime need.
# Usage: scripts/install-deps.sh [--bench] [--fuzz]
#   --bench  also the peers that bench/ compares against (Lua, Python, pixman) and GNU time
#   --fuzz   also clang and its libFuzzer runtime
set -euo pipefail

pkgs=(
  build-essential cmake ninja-build pkg-config git ccache file python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev
  fonts-dejavu-core fonts-liberation2
  qt6-base-dev
  libffi-dev libcurl4-openssl-dev libsqlite3-dev
  libsdl2-dev libmpg123-dev libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont libopenmpt-dev
  libespeak-ng-dev espeak-ng-data libcdio-dev
)
for arg in "$@"; do
  case "$arg" in
    --bench) pkgs+=(lua5.4 python3 libpixman-1-dev time) ;;
    --fuzz) pkgs+=(clang libclang-rt-14-dev) ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${pkgs[@]}" >/dev/null
echo "packages installed: ${#pkgs[@]}"
