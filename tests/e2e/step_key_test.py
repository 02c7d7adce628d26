#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A step key while the wave loops, in the real program with real X input: a
two-second passage of an audio file recorded at "50%", the wave cycle and
wave Play from the Practice keys, then F9 during the first pass. What ALSA's
file plugin receives must be passes of "50%" until the new step is made, then
passes of "40%" only, one after the other with no gap.

The passage opens with a short silence before a steady tone, so every pass
begins with a silence and a new tone: the distances between those onsets are
the lengths of the passes.

Usage: step_key_test.py PATH/TO/lentaro [--keep]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from looped_passes import PASSAGE, heard_passes, record_passage  # noqa: E402
from xsession import check, exit_through_menu, run_test, say, size_of, wait_for  # noqa: E402

OLD, NEW = 1.5, 1.4           # "50%", then F9: "40%"

SETTINGS = """[CD Settings]
Focus On Stop=0
[Wave Settings]
FFT Size=1
Sample Frequency=0
Slow Down Factor=3
Bits Per Sample=0
Play File=1
Engine=1
Climb To Full Speed=0
"""


def run(program, work):
    passes = heard_passes(program, work, SETTINGS, drive)
    seconds = PASSAGE[1] - PASSAGE[0]
    check(len(passes) >= 4, "only %d whole passes heard" % len(passes))
    near = lambda heard, stretch: abs(heard - seconds * stretch) <= 0.02 * seconds * stretch
    old = 0
    while old < len(passes) and near(passes[old], OLD):
        old += 1
    check(1 <= old <= 3, "%d passes of the old step before the new one" % old)
    for k, heard in enumerate(passes[old:], old + 1):
        check(near(heard, NEW), "pass %d lasts %.3f s, not %.3f s" % (k, heard, seconds * NEW))


def drive(display, app, tmp, played):
    alive, window, rec_size = record_passage(display, app, tmp)

    display.key("F7")   # wave Cycle
    display.key("F6")   # wave Play
    wait_for("the first pass to play", lambda: alive() and size_of(played) >= rec_size // 2, 20, 0.05)
    display.key("F9")   # a step faster, at the next join once it is made
    say("F9 pressed")
    wanted = int(6 * NEW * rec_size)
    wait_for("passes of the new step", lambda: alive() and size_of(played) >= wanted, 60, 0.2)
    display.shot("step-taken", window)
    display.key("F6")   # wave Stop
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-step-key-", "a step key while the wave loops, through the real window")


if __name__ == "__main__":
    sys.exit(main())
