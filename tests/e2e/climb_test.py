#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The climb to full speed in the real program, with real X input: a settings
file that chooses the climb (two passes a step, from "30%"), a two-second
passage of an audio file recorded from the CD line, then the wave cycle and
wave Play from the Practice keys. What ALSA's file plugin receives must be the
passage twice at "30%", twice at "20%", then at full speed, each pass as long
as its step makes it, one after the other.

The passage opens with a short silence before a steady tone, so every pass
begins with a silence and a new tone: the distances between those onsets are
the lengths of the passes.

Usage: climb_test.py PATH/TO/lentaro [--keep]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from looped_passes import PASSAGE, heard_passes, record_passage  # noqa: E402
from xsession import check, exit_through_menu, run_test, size_of, wait_for  # noqa: E402

# The steps heard and their stretch of the passage's length: "30%", "20%",
# then the recording itself.
EXPECTED = [1.3, 1.3, 1.2, 1.2, 1.0, 1.0]

SETTINGS = """[CD Settings]
Focus On Stop=0
[Wave Settings]
FFT Size=1
Sample Frequency=0
Slow Down Factor=1
Bits Per Sample=0
Play File=1
Engine=1
Climb To Full Speed=1
Passes Per Step=2
"""


def run(program, work):
    passes = heard_passes(program, work, SETTINGS, drive)
    seconds = PASSAGE[1] - PASSAGE[0]
    check(len(passes) >= len(EXPECTED), "only %d whole passes heard" % len(passes))
    for k, (heard, stretch) in enumerate(zip(passes, EXPECTED)):
        check(abs(heard - seconds * stretch) <= 0.03 * seconds * stretch,
              "pass %d lasts %.3f s, not %.3f s" % (k + 1, heard, seconds * stretch))
    # Full speed stays: every later pass is the recording's own length.
    for k, heard in enumerate(passes[len(EXPECTED):], len(EXPECTED) + 1):
        check(abs(heard - seconds) <= 0.03 * seconds, "pass %d at full speed lasts %.3f s" % (k, heard))


def drive(display, app, tmp, played):
    alive, window, rec_size = record_passage(display, app, tmp)

    display.key("F7")   # wave Cycle
    display.key("F6")   # wave Play
    wanted = int(sum(EXPECTED) * rec_size + 1.5 * rec_size)
    wait_for("the climb to full speed", lambda: alive() and size_of(played) >= wanted, 60, 0.2)
    display.shot("climbing", window)
    display.key("F6")   # wave Stop
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-climb-", "the climb to full speed through the real window")


if __name__ == "__main__":
    sys.exit(main())
