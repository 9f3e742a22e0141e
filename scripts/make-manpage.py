#!/usr/bin/env python3
"""Writes the kestrel(1) manual page from `kestrel --help` and `kestrel --version`.

    make-manpage.py KESTREL OUT.1.gz

The help text is the one source of the command line's description: the page shows its usage and
command lines as they stand, plus a few fixed sections (environment, files, see also).
"""
import gzip
import subprocess
import sys


def roff(text):
    text = text.replace("\\", "\\e")
    lines = []
    for line in text.splitlines():
        if line.startswith((".", "'")):
            line = "\\&" + line
        lines.append(line)
    return "\n".join(lines)


def main():
    kestrel, out = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([kestrel, "--help"], capture_output=True, text=True, check=True).stdout
    version = subprocess.run([kestrel, "--version"], capture_output=True, text=True, check=True).stdout.strip()
    number = version.split()[-1] if version else ""
    usage, _, rest = help_text.partition("\n\n")
    page = f""".TH KESTREL 1 "" "kestrel {number}" "User Commands"
.SH NAME
kestrel \\- run, check and pack Kestrel programs
.SH SYNOPSIS
.nf
{roff(usage.replace("usage: ", ""))}
.fi
.SH DESCRIPTION
.nf
{roff(rest.rstrip())}
.fi
.PP
A stand-alone program made by
.B kestrel pack
is the runtime with a program appended: its whole command line is the program's argument
text, script errors show in a message box, and its exit status is always 0.
.SH ENVIRONMENT
.TP
.B KESTREL_DRIVE_C, KESTREL_DRIVE_D, ...
the directory a drive letter of the program's paths stands for (C: is / by default)
.TP
.B KESTREL_CODE_PAGE
the code page of the program's texts (1252 by default)
.TP
.B KESTREL_SOUNDFONT
a General MIDI .sf2 soundfont to play music with
.TP
.B KESTREL_CD_TRACKS
a folder of track01.wav ... files that stand for an audio CD
.SH FILES
.TP
.I /usr/share/doc/kestrel/guide/
the guide to the language and the classes
.TP
.I /usr/share/doc/kestrel/reference/
the class reference
.TP
.I /usr/share/kestrel/editors/
editor support (a Visual Studio Code extension with the TextMate grammar)
.TP
.I /usr/share/kestrel/examples/
example programs (kestrel run /usr/share/kestrel/examples/demo)
"""
    with open(out, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as z:
            z.write(page.encode("utf-8"))


if __name__ == "__main__":
    main()
