#!/usr/bin/env bash
# Seeds the image fuzz targets: the fixture files of tests/data/images by format, and the files
# the graphics tests make (animations, files of our writers). Needs a built test program:
#   fuzz/graphics/make-seeds.sh [BUILD_DIR]     (default build/dev)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
out=fuzz/seeds
for pair in bmp:bmp jpg:jpeg png:png tga:tga pcx:pcx; do
  ext=${pair%%:*}; codec=${pair##*:}
  mkdir -p "$out/fuzz_image_$codec"
  cp tests/data/images/*."$ext" "$out/fuzz_image_$codec"/
done
KESTREL_FUZZ_SEEDS=$PWD/$out "$build/tests/graphics/kestrel_graphics_tests" --gtest_filter='ImageFiles.*:Animations.*' >/dev/null
ls "$out"/fuzz_image_* | head -50
