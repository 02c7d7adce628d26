#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every source file of the repository opens with the licence's SPDX line
(after a "#!" line, where there is one): "// SPDX-License-Identifier:
GPL-3.0-or-later" in C and C++, the same behind "#" in scripts, CMake and
Python. Fails naming each file without it.

Usage: spdx_test.py SOURCE_FOLDER
The files are those git tracks; outside a git checkout, every file but the
build folders'.
"""
import os
import subprocess
import sys

LICENCE = "SPDX-License-Identifier: GPL-3.0-or-later"
C_LIKE = (".cpp", ".cc", ".c", ".h", ".hpp")
HASH_COMMENT = (".py", ".sh", ".cmake")


def tracked_files(root):
    r = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True)
    if r.returncode == 0:
        return [n for n in r.stdout.decode().split("\0") if n]
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return found


def expected_line(path, first_line, executable):
    """The SPDX line a file must carry, or None for a file that is no source
    (data, documents, seeds of the fuzz targets)."""
    name = os.path.basename(path)
    if name.endswith(C_LIKE):
        return "// " + LICENCE
    script = executable and first_line.startswith(b"#!")
    if name.endswith(HASH_COMMENT) or name == "CMakeLists.txt" or script:
        return "# " + LICENCE
    return None


def missing(root, path):
    full = os.path.join(root, path)
    try:
        with open(full, "rb") as f:
            lines = f.read(4096).split(b"\n")
    except OSError:
        return False  # a link to nowhere or a folder (a submodule) holds no text of ours
    want = expected_line(path, lines[0], os.access(full, os.X_OK))
    if want is None:
        return False
    first = 1 if lines[0].startswith(b"#!") else 0
    return len(lines) <= first or lines[first].decode(errors="replace").rstrip() != want


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    files = tracked_files(root)
    without = sorted(p for p in files if missing(root, p))
    if without:
        print("FAIL: %d source file(s) do not begin with the SPDX line "
              "(\"// %s\", or \"# ...\" in scripts, CMake and Python; after a \"#!\" line):"
              % (len(without), LICENCE))
        for p in without:
            print("  " + p)
        return 1
    print("ok: all %d files checked; every source file carries the SPDX line" % len(files))
    return 0


if __name__ == "__main__":
    sys.exit(main())
