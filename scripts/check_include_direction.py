#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when a file includes a header from a folder it must not know.

Dependencies run one way: resources/ at the bottom, then platform/, then disc/
and conversion/ on it, wave/ on conversion/, cd/ on platform/ alone, session/
on the engines and the disc, shell/ on top of them all. tools/ may use all but
the shell; testing/ (the test doubles) knows only platform/, disc/ and
resources/, and nothing shipped knows testing/. The tests wire things their
own way and are not checked.

usage: check_include_direction.py [ROOT]   (the source tree; default: beside this script)
"""
import pathlib
import re
import sys

ALLOWED = {
    "resources": {"resources"},
    "platform": {"platform", "resources"},
    "disc": {"disc", "platform", "resources"},
    "conversion": {"conversion", "platform", "resources"},
    "wave": {"wave", "conversion", "platform", "resources"},
    "cd": {"cd", "platform", "resources"},
    "waveform": {"waveform", "platform", "resources"},
    "session": {"session", "wave", "cd", "disc", "conversion", "platform", "resources"},
    "shell": {"shell", "waveform", "session", "wave", "cd", "disc", "conversion", "platform", "resources"},
    "tools": {"tools", "waveform", "session", "wave", "cd", "disc", "conversion", "platform", "resources"},
    "testing": {"testing", "platform", "disc", "resources"},
}
# Folders whose headers the checked ones may not reach unless allowed above.
KNOWN = set(ALLOWED) | {"tests"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def violations(root):
    for folder, allowed in sorted(ALLOWED.items()):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in KNOWN and match.group(1) not in allowed:
                    yield f"{path.relative_to(root)}:{number}: {folder}/ may not include {match.group(1)}/: {line.strip()}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = list(violations(root))
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) against the direction", file=sys.stderr)
        return 1
    print("includes run one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
