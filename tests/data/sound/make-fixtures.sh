#!/bin/sh
# Remakes the compressed sound fixtures of the tests with FFmpeg: half a second of a 1 kHz sine
# (FFmpeg's sine source is at an eighth of full scale; halved here) in MPEG layer III (mono, 22.05 kHz), MPEG layer II (stereo, 44.1 kHz), FLAC and
# Ogg Vorbis (stereo, 44.1 kHz).
set -e
cd "$(dirname "$0")"
tone="sine=frequency=1000:duration=0.5"
ffmpeg -loglevel error -y -f lavfi -i "$tone:sample_rate=22050" -af volume=0.5 -ac 1 -c:a libmp3lame -b:a 32k -map_metadata -1 tone.mp3
ffmpeg -loglevel error -y -f lavfi -i "$tone:sample_rate=44100" -af volume=0.5 -ac 2 -c:a mp2 -b:a 128k -map_metadata -1 tone.mp2
ffmpeg -loglevel error -y -f lavfi -i "$tone:sample_rate=44100" -af volume=0.5 -ac 2 -c:a flac -map_metadata -1 tone.flac
ffmpeg -loglevel error -y -f lavfi -i "$tone:sample_rate=44100" -af volume=0.5 -ac 2 -c:a libvorbis -q:a 1 -map_metadata -1 tone.ogg
