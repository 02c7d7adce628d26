#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Live speed in the real program, with real X input: the generated disc of
the CD loop test (a different note in each second of track 2), a cycle from
0:02 to 0:05 typed, the speed brought down to 60 % on the Speed slider (Tab
from the cycle end field, four Page Downs), and the cycle played with F2
until it has gone round twice and more, Ctrl+Down and Ctrl+Up meanwhile.

What the CD played must be the passage's notes at their own pitch, each
lasting 1/0.6 of a second, across the joins too, with no silent moment; and
the settings file keeps the speed.

Usage: live_speed_test.py PATH/TO/lentaro [--keep]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cd_loop_test import CYCLE, FRAME_BYTES, RATE, TONE_WINDOW, hz_of_second, run_on_disc, tone_power, type_cycle  # noqa: E402
from xsession import check, exit_through_menu, run_test, say, size_of, wait_for  # noqa: E402

SPEED = 60
PAGES = (100 - SPEED) // 10
NOTE_S = 100.0 / SPEED
PASSES = 2
HOP = RATE // 200   # 5 ms


def note_runs(left):
    """Which of the passage's notes is loudest every 5 ms, and the lengths of
    the whole runs of one note (the first and last, cut, left out)."""
    notes = [hz_of_second(k) for k in range(CYCLE[0], CYCLE[1])]
    track = []
    for start in range(0, len(left) - TONE_WINDOW, HOP):
        part = left[start: start + TONE_WINDOW]
        powers = [tone_power(part, hz) for hz in notes]
        track.append(powers.index(max(powers)))
    changes = [i for i in range(1, len(track)) if track[i] != track[i - 1]
               and all(t == track[i] for t in track[i: i + 20])]
    return [(b - a) * HOP / RATE for a, b in zip(changes, changes[1:])]


def run(program, work):
    _, left, _ = run_on_disc(program, work, drive)
    lengths = note_runs(left)
    say("notes last %s s (want %.3f)" % (", ".join("%.3f" % n for n in lengths), NOTE_S))
    check(len(lengths) >= 3 * PASSES - 1, "only %d whole notes heard" % len(lengths))
    for n in lengths:
        check(abs(n - NOTE_S) <= 0.02 * NOTE_S, "a note lasts %.3f s, not %.3f s" % (n, NOTE_S))
    loud = sorted(max(abs(v) for v in left[i: i + RATE // 50]) for i in range(RATE, len(left) - RATE // 50, RATE // 100))
    say("quietest 20 ms past the first second peaks at %d" % loud[0])
    check(loud[0] > 1000, "a silent moment in the CD output (peak %d)" % loud[0])
    with open(os.path.join(work, "config", "LENTARO.INI")) as f:
        settings = f.read()
    check("Live Speed=%d\n" % SPEED in settings, "LENTARO.INI holds %r" % settings)


def drive(display, app, cd_out):
    window, alive = type_cycle(display, app)
    display.key("Tab", *["Next"] * PAGES)                    # the slider, from the cycle end field
    display.shot("slider", window)
    display.key("F2")
    wait_for("the CD to start", lambda: alive() and size_of(cd_out) > 0, 20)
    display.key("ctrl+Down", "ctrl+Up")                      # a change while it plays, back to 60 %
    wanted = int((PASSES * (CYCLE[1] - CYCLE[0]) * NOTE_S + 0.5) * RATE) * FRAME_BYTES
    wait_for("%d passes at %d %%" % (PASSES, SPEED), lambda: alive() and size_of(cd_out) >= wanted, 60, 0.2)
    display.shot("live-speed", window)
    display.key("F3")
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-live-", "a CD cycle at 60 % through the real window")


if __name__ == "__main__":
    sys.exit(main())
