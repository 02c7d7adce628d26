#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when the shipped program defines a symbol of the test doubles.

usage: program_links_no_test_double.py PROGRAM
"""
import re
import subprocess
import sys

TEST_DOUBLE = re.compile(
    r"platform::headless::|SimWaveBackend|VirtualTime|QtTestHooks|ScriptedModals|InjectedFaults|"
    r"platform::files::Set\w*(Hook|Override|Failure)|FailNextBlock|ClearBlockFaults")


def main():
    listing = subprocess.run(["nm", "-C", "--defined-only", sys.argv[1]], check=True, capture_output=True,
                             text=True).stdout
    found = [line for line in listing.splitlines() if TEST_DOUBLE.search(line)]
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} symbol(s) of the test doubles in {sys.argv[1]}", file=sys.stderr)
        return 1
    print("the program links no test double")
    return 0


if __name__ == "__main__":
    sys.exit(main())
