#!/usr/bin/env python3
"""Fails when the kestrel executable links a library that must be opened on first use.

A program that never opens a window, plays a sound or a video, reads a game pad or the
registry must not pay for mapping those libraries (and the dozens they depend on) at start:
they are opened through platform/lazy_library.h or started on first need. A direct link
creeps in easily (a new target_link_libraries line), so the test suite checks the binary.
Usage: check-start-libraries.py PATH-TO-KESTREL
"""
import re
import subprocess
import sys

# Libraries opened later, by the start of their family's name.
LATE = ["libQt", "libav", "libsw", "libSDL2", "libfluidsynth", "libopenmpt", "libmpg123",
        "libespeak", "libsqlite3", "libffi", "libcurl", "libsndfile", "libcdio", "libpoppler"]


def main():
    exe = sys.argv[1]
    out = subprocess.run(["readelf", "-d", exe], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)
    wrong = [n for n in needed if any(n.startswith(p) for p in LATE)]
    if wrong:
        print(f"{exe} links at start what it should open on first use: {', '.join(wrong)}")
        print("open it through platform/lazy_library.h (see src/storage/registry_store.cpp)")
        return 1
    print(f"start-up links {len(needed)} libraries: {', '.join(needed)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
