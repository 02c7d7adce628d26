#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Rec in the real program records exactly the passage, and its loop plays
without a hole: an audio file of clicks (one every half second, a smaller mark
of the other sign 10 ms before every whole second, a quiet steady tone between
them) is the CD, a cycle from 0:03 to 0:07 is typed into the real window and
recorded with F5 at 44100 Hz, 16 bits, twice. Each recording must be the file's
frames from 0:03 to the frame before 0:07, sample for sample: the click at the
start there, nothing shifted, the mark 10 ms before the end there, no silence
anywhere (Rec takes the cycle from the file at read speed). Then the wave
cycle plays three passes at "50%" (F7, F6): what ALSA receives is sound from
its first sample on, never silent for longer than the 5 ms crossfade. Last,
with the CD cycle off (F4), Rec records the CD line as the track plays, from
0:00 until CD Stop (F3): that recording is the file's frames from its first
on, every one, with nothing before, between or lost.

Usage: exact_rec_test.py PATH/TO/lentaro [--keep]
"""
import array
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, exit_through_menu, run_on_file, run_test, say, size_of, type_cd_cycle,  # noqa: E402
                      wait_for, wait_for_temporaries, wait_until_settled, write_stereo_wav)

RATE = 44100
SECONDS = 12
PASSAGE = (3, 7)
TAKES = 2
STRETCH = 1.5               # "50%"
PASSES = 3

SETTINGS = """[CD Settings]
Focus On Stop=0
[Wave Settings]
FFT Size=1
Sample Frequency=3
Bits Per Sample=1
Slow Down Factor=3
Play File=1
Engine=0
"""


def frame(f):
    if f % (RATE // 2) == 0:
        return 20000
    if (f + RATE // 100) % RATE == 0:
        return -12000
    return int(round(3000 * math.sin(2 * math.pi * 997 * f / RATE)))


def write_source(path):
    samples = array.array("h")
    for f in range(SECONDS * RATE):
        v = frame(f)
        samples.extend((v, v))
    write_stereo_wav(path, RATE, samples)


def read_mono16(path):
    with open(path, "rb") as f:
        a = array.array("h")
        a.frombytes(f.read())
    if sys.byteorder != "little":
        a.byteswap()
    return a


def check_take(got, label):
    want = array.array("h", (frame(f) for f in range(PASSAGE[0] * RATE, PASSAGE[1] * RATE)))
    check(len(got) == len(want), "%s: %d samples, not %d" % (label, len(got), len(want)))
    if got != want:
        i = next(i for i in range(len(want)) if got[i] != want[i])
        lead = next((k for k in range(len(got)) if got[k] != 0), None)
        check(False, "%s differs from the passage at sample %d (%d, not %d); its first sound at sample %s"
              % (label, i, got[i], want[i], lead))
    say("%s: %d samples, the file's frames from 0:%02d to the one before 0:%02d"
        % (label, len(got), PASSAGE[0], PASSAGE[1]))


def run(program, work):
    source = os.path.join(work, "clicks.wav")
    write_source(source)
    takes = []
    played = run_on_file(program, work, source, SETTINGS,
                         lambda display, app, tmp, played: drive(display, app, tmp, takes, played))
    check(len(takes) == TAKES + 1, "%d recordings made" % len(takes))
    for n, got in enumerate(takes[:TAKES], 1):
        check_take(got, "take %d" % n)
    check_no_hole(read_mono16(played))
    check_real_time(takes[TAKES])


def check_real_time(got):
    want = array.array("h", (frame(f) for f in range(len(got))))
    check(len(got) >= 2 * RATE, "the recording as the track played holds only %d samples" % len(got))
    if got != want:
        i = next(i for i in range(len(want)) if got[i] != want[i])
        check(False, "the recording as the track played differs from the file at sample %d (%d, not %d)"
              % (i, got[i], want[i]))
    say("recorded as the track played: %d samples (%.2f s), the file's frames from 0:00, every one"
        % (len(got), len(got) / RATE))


def check_no_hole(out):
    """The looped playback is never silent for longer than the crossfade."""
    longest, run, where = 0, 0, 0
    for i, v in enumerate(out):
        run = run + 1 if abs(v) <= 64 else 0
        if run > longest:
            longest, where = run, i - run + 1
    check(len(out) >= PASSES * STRETCH * (PASSAGE[1] - PASSAGE[0]) * RATE * 0.98,
          "ALSA received only %.2f s of the loop" % (len(out) / RATE))
    say("the loop: %.2f s heard, the longest silence %.1f ms (at %.3f s)"
        % (len(out) / RATE, 1000 * longest / RATE, where / RATE))
    check(longest <= RATE // 200, "a silence of %.1f ms at %.3f s of the loop" % (1000 * longest / RATE, where / RATE))


def drive(display, app, tmp, takes, played):
    def alive():
        check(app.poll() is None, "lentaro ended early with status %s" % app.returncode)
        return True

    main = wait_for("the main window", lambda: alive() and display.main_window(), 20)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)

    rec_file, conv_file = wait_for_temporaries(tmp, alive)
    type_cd_cycle(display, *PASSAGE)
    for n in range(1, TAKES + 1):
        before = os.stat(conv_file).st_mtime_ns
        display.key("F5")
        say("take %d: Rec pressed" % n)
        wait_for("the recording to start", lambda: alive() and size_of(rec_file) > 0, 15)
        wait_for("the conversion to begin", lambda: alive() and os.stat(conv_file).st_mtime_ns != before, 30)
        wait_until_settled("the recording and its conversion", [rec_file, conv_file], 1.5, 40)
        wait_for("the progress window to close", lambda: alive() and len(display.visible_windows()) == 1, 10)
        takes.append(read_mono16(rec_file))
    display.key("F7")   # wave Cycle
    display.key("F6")   # wave Play
    wanted = int(PASSES * STRETCH * (PASSAGE[1] - PASSAGE[0]) * RATE * 2)
    wait_for("%d passes of the loop" % PASSES, lambda: alive() and size_of(played) >= wanted, 60, 0.2)
    display.key("F6")   # wave Stop
    # The CD cycle off: Rec records the track from 0:00 as it plays.
    before = os.stat(conv_file).st_mtime_ns
    display.key("F4", "F5")
    wait_for("two seconds recorded", lambda: alive() and size_of(rec_file) >= 2 * RATE * 2 + 64000, 20, 0.1)
    display.key("F3")   # CD Stop ends the recording
    wait_for("the conversion to begin", lambda: alive() and os.stat(conv_file).st_mtime_ns != before, 30)
    wait_until_settled("the recording and its conversion", [rec_file, conv_file], 1.5, 40)
    wait_for("the progress window to close", lambda: alive() and len(display.visible_windows()) == 1, 10)
    takes.append(read_mono16(rec_file))
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-exactrec-", "two recordings of a 4 s cycle, each the passage to the sample, its loop without a hole, and a recording as the track played")


if __name__ == "__main__":
    sys.exit(main())
