#!/usr/bin/env python3
"""Runs every code sample of the guide, so that the guide cannot drift from the runtime.

    check-guide.py KESTREL GUIDE_DIR [WORK_DIR]

A sample is a fenced block whose info string starts with `kestrel`. Each is a complete program:
it is written to a file, compiled with `kestrel check` and run headless with `kestrel run`.
Words after `kestrel` in the info string change what is expected:

    error=N        the run must end with script error N (exit 1, "Error #N" on standard error)
    check-only     compiled but not run
    args=A,B       arguments passed to the program
    screenshot     the run saves a screenshot (--screenshot), which must be a PNG
    audio          the run writes its sound (--audio-out), which must be a WAV file

A fenced block with the info string `output` right after a sample (blank lines between them
allowed) is what its run must print on standard error, exactly, with the sample's file written
`main.kst` (and its name in the message box caption `main`).

A statement line whose comment is `// → VALUE` states what the variable it assigns holds
afterwards, type included (`3` is an integer, `3.0` a float, `"3"` a text): `half = 7 / 2;   // → 3`. The check is added on that line (line numbers stay), and a
different value ends the run with an error that names the sample's line.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```kestrel\b(.*)$")
CLAIM = re.compile(r"^(\s*)(?:Var\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*(=|\+=|-=|\*=|/=|%=|\+\+|--)(.*?);\s*//\s*→\s*(.+?)\s*$")


def samples(path):
    lines = path.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        match = FENCE.match(lines[i])
        if not match:
            i += 1
            continue
        start = i + 1
        options = match.group(1).split()
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() != "```":
            body.append(lines[i])
            i += 1
        i += 1
        # The run's expected standard error, when the guide shows it.
        after = i
        while after < len(lines) and not lines[after].strip():
            after += 1
        output = None
        if after < len(lines) and lines[after].strip() == "```output":
            output = []
            after += 1
            while after < len(lines) and lines[after].strip() != "```":
                output.append(lines[after])
                after += 1
            i = after + 1
        yield start + 1, options, body, output


def with_checks(body):
    """Adds a check after every `// → VALUE` claim, on the same line, so that a wrong claim
    ends the run with error 111 at the claim's own line."""
    out = []
    for line in body:
        match = CLAIM.match(line)
        if match:
            name, value = match.group(2), match.group(5)
            line = (f"{line.split('//')[0].rstrip()} If (Program.IsString({name}) != Program.IsString({value}) "
                    f"|| Program.IsFloat({name}) != Program.IsFloat({value}) "
                    f"|| {name} != {value}) GuideClaimFailed_ = 1 / 0;")
        out.append(line)
    return "\n".join(out) + "\n"


def main():
    kestrel, guide = sys.argv[1], pathlib.Path(sys.argv[2])
    work = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 else pathlib.Path(tempfile.mkdtemp())
    work.mkdir(parents=True, exist_ok=True)
    failures = []
    count = 0
    for page in sorted(guide.glob("*.md")):
        for line, options, body, output in samples(page):
            count += 1
            where = f"{page.name}:{line}"
            expect_error = None
            args = []
            for option in options:
                if option.startswith("error="):
                    expect_error = int(option[6:])
                elif option.startswith("args="):
                    args = option[5:].split(",")
            source = work / f"{page.stem}-{line}.kst"
            source.write_text(with_checks(body), encoding="cp1252")
            checked = subprocess.run([kestrel, "check", str(source)], capture_output=True, text=True)
            if checked.returncode != 0:
                failures.append(f"{where}: kestrel check failed: {checked.stdout}{checked.stderr}")
                continue
            if "check-only" in options:
                continue
            command = [kestrel, "run", "--headless"]
            shot = work / f"{page.stem}-{line}.png"
            wav = work / f"{page.stem}-{line}.wav"
            if "screenshot" in options:
                command += ["--screenshot", str(shot)]
            if "audio" in options:
                command += ["--audio-out", str(wav)]
            command += [str(source)] + args
            try:
                # Source lines are shown whole, whatever terminal the tests run from.
                env = {k: v for k, v in os.environ.items() if k != "COLUMNS"}
                run = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
            except subprocess.TimeoutExpired:
                failures.append(f"{where}: the program did not end within 60 s")
                continue
            if expect_error is None and run.returncode != 0:
                text = run.stderr.strip()
                claim = re.search(r"Error #111 at line (\d+)", text)
                if claim:
                    number = int(claim.group(1))
                    code = body[number - 1] if number <= len(body) else ""
                    if CLAIM.match(code):
                        text += f" (the claim of sample line {number} does not hold: {code.strip()})"
                failures.append(f"{where}: run ended with status {run.returncode}: {text}")
            elif expect_error is not None and (run.returncode != 1 or f"Error #{expect_error}" not in run.stderr):
                failures.append(f"{where}: expected error {expect_error}, got status {run.returncode}: {run.stderr.strip()}")
            if output is not None:
                shown = run.stderr.replace(str(source), "main.kst").replace(source.stem, "main")
                if shown != "\n".join(output) + "\n":
                    failures.append(f"{where}: the run printed\n{shown}instead of the output the guide shows")
            if "screenshot" in options and (not shot.exists() or shot.read_bytes()[:4] != b"\x89PNG"):
                failures.append(f"{where}: no screenshot was saved")
            if "audio" in options and (not wav.exists() or wav.read_bytes()[:4] != b"RIFF"):
                failures.append(f"{where}: no sound was written")
    for failure in failures:
        print(failure)
    print(f"{count} samples, {len(failures)} failed")
    if count == 0:
        print("no samples found")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
