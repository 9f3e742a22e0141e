#!/usr/bin/env bash
# Makes seed inputs for the fuzz targets with the project's own tools (dev preset).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target kestrel
out=fuzz/seeds/fuzz_pack
mkdir -p "$out"
./build/dev/kestrel pack examples/hello -o "$out/hello.kpk"
./build/dev/kestrel pack examples/hello -o "$out/hello-raw.kpk" --no-compress
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/p/Sources" "$tmp/p/Strings" "$tmp/p/Animations" "$tmp/p/Sounds" "$tmp/p/Binary Data/Sub"
printf 'x = 1;\n' > "$tmp/p/Sources/Main.kst"
printf 'Hello' > "$tmp/p/Strings/Greeting.txt"
printf 'ANMK....' > "$tmp/p/Animations/Boom.anm"
head -c 3000 /dev/zero > "$tmp/p/Sounds/Quiet.wav"
printf 'data' > "$tmp/p/Binary Data/Sub/Item.bin"
printf '[Module]\nName = Seed\nInitSource = init.txt\nGameInput = input.txt\n[Hotspots]\nAnimations/Boom = 3, 4\n' > "$tmp/p/kestrel.ini"
printf 'y = 2;' > "$tmp/p/init.txt"
printf 'Player1' > "$tmp/p/input.txt"
./build/dev/kestrel pack "$tmp/p" -o "$out/items.kpk"
./build/dev/kestrel pack "$tmp/p" -o "$out/items-raw.kpk" --no-compress
ls -l "$out"
