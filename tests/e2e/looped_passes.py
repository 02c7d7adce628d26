# SPDX-License-Identifier: GPL-3.0-or-later
"""What the looped wave tests share: a source whose passage opens with a short
silence before a steady tone, so every pass heard begins with a silence and a
new tone, and the lengths of the passes ALSA's file plugin received, from the
distances between those onsets."""
import array
import math
import os

from xsession import (check, run_on_file, say, size_of, type_cd_cycle, wait_for, wait_for_temporaries,
                      wait_until_settled, write_stereo_wav)

CD_RATE = 44100
RATE = 8000                 # Sample Frequency 0: 8000 Hz, 8 bits
PASSAGE = (1, 3)            # seconds of the file
QUIET_S = 0.15              # the silence that opens the passage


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


def heard_passes(program, work, settings, drive):
    """Runs the program on the source with `settings`, driven by
    drive(display, app, tmp, played); returns the pass lengths heard, in
    seconds, once it has ended with no temporary file left."""
    source = os.path.join(work, "passage.wav")
    write_source(source)
    played = run_on_file(program, work, source, settings, drive, ("Xvfb", "xdotool", "xwd"))

    with open(played, "rb") as f:
        out = f.read()
    starts = onsets(out)
    passes = [(b - a) / RATE for a, b in zip(starts, starts[1:])]
    say("ALSA received %d bytes; pass lengths %s s" % (len(out), ", ".join("%.3f" % p for p in passes)))
    left = [n for _, _, names in os.walk(os.path.join(work, "tmp")) for n in names if n.startswith(("lnt", "fft"))]
    check(not left, "temporary files left in TMPDIR: %s" % left)
    return passes


def record_passage(display, app, tmp):
    """Once the main window has the focus: the CD cycle typed, Rec (F5), and
    the recording and its conversion waited for. Returns a check that the
    program still runs, the main window's geometry and the recording's size."""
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
    return alive, window, rec_size
