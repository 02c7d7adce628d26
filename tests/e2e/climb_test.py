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
import array
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (Display, check, exit_through_menu, private_setup, run_program, run_test, say, size_of,  # noqa: E402
                      type_cd_cycle, wait_for, wait_for_temporaries, wait_until_settled, write_stereo_wav)

CD_RATE = 44100
RATE = 8000                 # Sample Frequency 0: 8000 Hz, 8 bits
PASSAGE = (1, 3)            # seconds of the file
QUIET_S = 0.15              # the silence that opens the passage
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


def write_source(path):
    """Four seconds: a tone, then at the passage's start a short silence and the tone again."""
    samples = array.array("h")
    for i in range(4 * CD_RATE):
        t = i / CD_RATE
        quiet = PASSAGE[0] <= t < PASSAGE[0] + QUIET_S
        v = 0 if quiet else int(round(10000 * math.sin(2 * math.pi * 440 * t)))
        samples.extend((v, v))
    write_stereo_wav(path, CD_RATE, samples)


def onsets(data):
    """Where the tone starts again after at least 60 ms of near silence, in samples."""
    found, quiet = [], 0
    for i, b in enumerate(data):
        if abs(b - 128) <= 3:
            quiet += 1
        else:
            if quiet >= 0.06 * RATE:
                found.append(i)
            quiet = 0
    return found


def run(program, work):
    for tool in ("Xvfb", "xdotool", "xwd"):
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    source = os.path.join(work, "passage.wav")
    write_source(source)
    played = os.path.join(work, "wave-out.raw")
    tmp = os.path.join(work, "tmp")
    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    env = private_setup(display, work, os.path.join(work, "cd-out.raw"), played=played, LENTARO_CD=source)
    with open(os.path.join(work, "config", "LENTARO.INI"), "w") as f:
        f.write(SETTINGS)
    run_program(program, display, env, work, lambda app: drive(display, app, tmp, played))

    with open(played, "rb") as f:
        out = f.read()
    starts = onsets(out)
    passes = [(b - a) / RATE for a, b in zip(starts, starts[1:])]
    say("ALSA received %d bytes; pass lengths %s s" % (len(out), ", ".join("%.3f" % p for p in passes)))
    seconds = PASSAGE[1] - PASSAGE[0]
    check(len(passes) >= len(EXPECTED), "only %d whole passes heard" % len(passes))
    for k, (heard, stretch) in enumerate(zip(passes, EXPECTED)):
        check(abs(heard - seconds * stretch) <= 0.03 * seconds * stretch,
              "pass %d lasts %.3f s, not %.3f s" % (k + 1, heard, seconds * stretch))
    # Full speed stays: every later pass is the recording's own length.
    for k, heard in enumerate(passes[len(EXPECTED):], len(EXPECTED) + 1):
        check(abs(heard - seconds) <= 0.03 * seconds, "pass %d at full speed lasts %.3f s" % (k, heard))
    left = [n for _, _, names in os.walk(tmp) for n in names if n.startswith(("lnt", "fft"))]
    check(not left, "temporary files left in TMPDIR: %s" % left)


def drive(display, app, tmp, played):
    def alive():
        check(app.poll() is None, "lentaro ended early with status %s" % app.returncode)
        return True

    main = wait_for("the main window", lambda: alive() and display.main_window(), 20)
    window = display.geometry(main)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)

    rec_file, conv_file = wait_for_temporaries(tmp, alive)
    type_cd_cycle(display, *PASSAGE)
    display.key("F5")
    say("Rec pressed")
    wait_for("the recording to start", lambda: alive() and size_of(rec_file) > 0, 15)
    rec_size, _ = wait_until_settled("the recording and its conversion", [rec_file, conv_file], 1.5, 40)
    wait_for("the progress window to close", lambda: alive() and len(display.visible_windows()) == 1, 10)
    say("recorded %d bytes" % rec_size)
    check(rec_size == (PASSAGE[1] - PASSAGE[0]) * RATE, "the recording is %d bytes" % rec_size)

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
