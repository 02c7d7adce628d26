#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Play while the recording is converted, in the real program with real X
input: a 30-second passage of an audio file at 44100 Hz 16-bit and "200%",
Rec (taken at read speed), then wave Play once the progress window shows. What ALSA's file
plugin receives must begin before the converted file is whole, and be the
converted file's own bytes from its start.

Usage: play_while_converting_test.py PATH/TO/lentaro [--keep]
"""
import array
import math
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, exit_through_menu, run_on_file, run_test, say, size_of, type_cd_cycle,  # noqa: E402
                      wait_for, wait_for_temporaries, write_stereo_wav)

CD_RATE = 44100
PASSAGE = (5, 35)           # seconds of the file

SETTINGS = """[CD Settings]
Focus On Stop=0
[Wave Settings]
FFT Size=1
Sample Frequency=3
Slow Down Factor=6
Bits Per Sample=1
Play File=1
Engine=1
Climb To Full Speed=0
"""


def write_source(path):
    """Forty seconds of a slow glide between two tones, so every place of it differs."""
    samples = array.array("h")
    phase = 0.0
    for i in range(40 * CD_RATE):
        f = 330 + 110 * math.sin(2 * math.pi * i / CD_RATE / 7)
        phase += 2 * math.pi * f / CD_RATE
        v = int(round(8000 * math.sin(phase)))
        samples.extend((v, v))
    write_stereo_wav(path, CD_RATE, samples)


def run(program, work):
    source = os.path.join(work, "glide.wav")
    write_source(source)
    seen = {}
    played = run_on_file(program, work, source, SETTINGS,
                         lambda display, app, tmp, played: drive(display, app, tmp, played, seen))

    with open(played, "rb") as f:
        out = f.read()
    converted = seen["converted"]
    with open(os.path.join(work, "converted.raw"), "wb") as f:
        f.write(converted)
    say("ALSA received %d bytes; the converted file is %d bytes; sound came %.2f s after Rec with %d of them "
        "written, the file whole %.2f s after Rec" % (len(out), len(converted), seen["sound_at"], seen["written_then"],
                                                      seen["whole_at"]))
    check(seen["written_then"] < len(converted), "the playback began only once the file was whole")
    check(len(out) > 4 * CD_RATE, "only %d bytes played" % len(out))
    at, waits = file_through_waits(out, converted)
    say("the playback is the converted file's first %d bytes, with %d waits" % (at, waits))
    check(at >= len(out) - (waits + 1) * 2 * 4410, "the playback is not the converted file from its start")


def file_through_waits(out, converted):
    """How many bytes of the converted file the playback holds in order, and
    how many waits it made: a wait falls to silence in 5 ms, stays silent, and
    rises in 5 ms to the next sample of the file."""
    ramp = 2 * CD_RATE // 200
    i = j = waits = 0
    while i + 2 <= len(out) and j + 2 <= len(converted):
        if out[i:i + 2] == converted[j:j + 2]:
            i, j = i + 2, j + 2
            continue
        waits += 1
        i += ramp
        while i + 2 <= len(out) and out[i:i + 2] == b"\0\0":
            i += 2
        i += ramp       # the rise, which ends short of the file's next sample
    return j, waits


def drive(display, app, tmp, played, seen):
    def alive():
        check(app.poll() is None, "lentaro ended early with status %s" % app.returncode)
        return True

    main = wait_for("the main window", lambda: alive() and display.main_window(), 20)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)
    rec_file, conv_file = wait_for_temporaries(tmp, alive)
    # On one core the conversion runs long enough to press Play while the
    # progress window shows.
    subprocess.run(["taskset", "-a", "-p", "-c", "0", str(app.pid)], check=True, capture_output=True)
    type_cd_cycle(display, *PASSAGE)
    start = time.monotonic()
    display.key("F5")   # Rec
    # The progress window comes up without taking the keyboard from the main
    # window, so Play pressed once it shows reaches the program.
    progress = wait_for("the progress window",
                        lambda: alive() and next((i for i, n in display.visible_windows().items()
                                                  if n == "Lentaro" and i != main), None), 10)
    time.sleep(0.2)
    check(display.focus() == main, "the progress window %s took the focus (%s has it)" % (progress, display.focus()))
    display.key("F6")   # wave Play
    say("Rec, then Play pressed with the progress window shown")
    last, steady_since = -1, None
    while time.monotonic() - start < 60:
        alive()
        now = time.monotonic() - start
        written, heard = size_of(conv_file), size_of(played)
        if heard > 0 and "sound_at" not in seen:
            seen["sound_at"], seen["written_then"] = now, written
        if written != last:
            last, steady_since = written, now
        elif written > 0 and now - steady_since > 1.0 and "whole_at" not in seen:
            seen["whole_at"] = steady_since
        if "sound_at" in seen and "whole_at" in seen and heard > 4 * CD_RATE:
            break
        time.sleep(0.005)
    check("sound_at" in seen, "nothing was played")
    check("whole_at" in seen, "the conversion did not end")
    display.key("F6")   # wave Stop
    with open(conv_file, "rb") as f:   # removed when the program ends
        seen["converted"] = f.read()
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-play-converting-", "Play while the recording is converted")


if __name__ == "__main__":
    sys.exit(main())
