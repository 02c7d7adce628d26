#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A CD cycle looped in the real program, heard through ALSA's file plugin:
track 2 of a generated BIN/CUE disc plays a different note in each second, a
cycle from 0:02 to 0:05 is typed into the real window, ticked, and played with
F2 until it has gone round three times and more, then stopped with F3.

What the CD played must be the passage and nothing else, round and round:
sample for sample the disc's frames from 0:02 to 0:05 of track 2, the joins
every 3 s to the frame, only the last 5 ms of each pass mixed with the 5 ms
before its start, and no click there. The note that begins at 0:05 never
sounds.

Usage: cd_loop_test.py PATH/TO/lentaro [--keep]
"""
import array
import math
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (Display, check, exit_through_menu, private_setup, read_cd_output, run_program,  # noqa: E402
                      run_test, say, size_of, wait_for)

RATE = 44100
FRAME_BYTES = 4                 # 16-bit stereo
TRACK_SECONDS = [3, 8, 3]       # track 2 holds the notes
CYCLE = (2, 5)                  # typed, in seconds of track 2
PASS = (CYCLE[1] - CYCLE[0]) * RATE
PASSES = 3
JOIN = 221                      # 5 ms: the frames of a pass mixed into the next
AMPLITUDE = 9000


def hz_of_second(k):
    # A quarter period left over every second, so that the note at 0:05 and
    # the one at 0:02 meet out of phase: a plain cut there would click.
    return 300.25 + 110 * k


def track_two():
    """Track 2's left channel: second k a steady tone, continuous in phase."""
    samples = array.array("h")
    phase = 0.0
    for k in range(TRACK_SECONDS[1]):
        step = 2 * math.pi * hz_of_second(k) / RATE
        for i in range(RATE):
            samples.append(int(round(AMPLITUDE * math.sin(phase + step * i))))
        phase += step * RATE
    return samples


def write_disc(folder, notes):
    """A BIN/CUE image: a steady tone in tracks 1 and 3, the notes in track 2."""
    def stereo(mono):
        out = array.array("h")
        for v in mono:
            out.extend((v, v))
        if sys.byteorder != "little":
            out.byteswap()
        return out.tobytes()

    def steady(seconds, hz):
        return array.array("h", (int(round(AMPLITUDE * math.sin(2 * math.pi * hz * i / RATE)))
                                 for i in range(seconds * RATE)))

    tracks = [steady(TRACK_SECONDS[0], 200), notes, steady(TRACK_SECONDS[2], 1500)]
    cue, data, frame = ['FILE "disc.bin" BINARY'], bytearray(), 0
    for number, mono in enumerate(tracks, 1):
        sector = frame // 588
        cue.append("  TRACK %02d AUDIO" % number)
        cue.append("    INDEX 01 %02d:%02d:%02d" % (sector // 75 // 60, sector // 75 % 60, sector % 75))
        data += stereo(mono)
        frame += len(mono)
    with open(os.path.join(folder, "disc.bin"), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "disc.cue"), "w") as f:
        f.write("\n".join(cue) + "\n")
    return os.path.join(folder, "disc.cue")


def read_output(path):
    """Both channels of what the CD played, as heard, from its first frame."""
    return read_cd_output(path)


TONE_WINDOW = 1764  # 40 ms: resolves notes 110 Hz apart
HANN = [0.5 - 0.5 * math.cos(2 * math.pi * i / (TONE_WINDOW - 1)) for i in range(TONE_WINDOW)]


def tone_power(samples, hz):
    """Goertzel power of one frequency in 40 ms, through a Hann window."""
    w = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for v, h in zip(samples, HANN):
        s1, s2 = v * h + w * s1 - s2, s1
    return s1 * s1 + s2 * s2 - w * s1 * s2


# ---- the checks -------------------------------------------------------------

def check_passes(left, right, notes):
    """The output is the passage again and again: every frame outside the
    joins is the disc's own, and each join lies between the pass's end and
    the frames just before its start."""
    check(list(left) == list(right), "the two channels differ")
    passage = notes[CYCLE[0] * RATE: CYCLE[1] * RATE]
    lead = notes[CYCLE[0] * RATE - JOIN: CYCLE[0] * RATE]
    whole = len(left) // PASS
    check(whole >= PASSES, "the CD output holds %d whole passes (%.2f s), not %d" % (whole, len(left) / RATE, PASSES))
    for n in range(whole + 1):
        got = left[n * PASS: (n + 1) * PASS]
        plain = min(len(got), PASS - JOIN)
        if got[:plain] != passage[:plain]:
            i = next(i for i in range(plain) if got[i] != passage[i])
            check(False, "pass %d differs at %.4f s of the track (%d, not %d): what is heard there lies %s"
                  % (n + 1, CYCLE[0] + i / RATE, got[i], passage[i], where_in_track(notes, got[i: i + 64])))
        for i in range(plain, len(got)):
            a, b = passage[i], lead[i - (PASS - JOIN)]
            check(min(a, b) - 1 <= got[i] <= max(a, b) + 1,
                  "pass %d, %d frames before its end: %d is not a mix of the end (%d) and the lead-in (%d)"
                  % (n + 1, PASS - i, got[i], a, b))
    say("%d whole passes of %d frames and %.2f s more: every frame the passage's, "
        "joins at every %d s to the frame" % (whole, PASS, (len(left) - whole * PASS) / RATE, PASS // RATE))
    return whole


def where_in_track(notes, heard):
    """Where in track 2 a run of heard frames lies, for a message."""
    at = notes.tobytes().find(array.array("h", heard).tobytes())
    return "%.4f s of the track" % (at / 2 / RATE) if at >= 0 and at % 2 == 0 else "in no place of the track"


def check_next_note_absent(left):
    """The note that begins at 0:05 never sounds: in no 40 ms of the output
    (every 20 ms, so anything 5 ms long or more lies whole in one) is it more
    than a trace beside the passage's own notes."""
    after = hz_of_second(CYCLE[1])
    within = [hz_of_second(k) for k in range(CYCLE[0] - 1, CYCLE[1])]
    worst = 0.0
    for start in range(0, len(left) - TONE_WINDOW, TONE_WINDOW // 2):
        part = left[start: start + TONE_WINDOW]
        strongest = max(tone_power(part, hz) for hz in within)
        worst = max(worst, tone_power(part, after) / max(strongest, 1.0))
    say("the note of 0:%02d (%.0f Hz): at most %.4f of the power of the passage's notes in any 40 ms"
        % (CYCLE[1], after, worst))
    check(worst < 0.05, "the note of 0:%02d sounds in the CD output (%.3f of the passage's)" % (CYCLE[1], worst))


def check_joins_smooth(left, whole):
    """No step at a join larger than the passage's own steps (and a little for
    the fade's own slope)."""
    def most_step(lo, hi):
        return max(abs(left[i] - left[i - 1]) for i in range(lo, hi))

    own = max(most_step(n * PASS + 1000, (n + 1) * PASS - 1000) for n in range(whole))
    at_join = max(most_step((n + 1) * PASS - 1000, (n + 1) * PASS + 1000) for n in range(whole - 1))
    say("largest step at a join %d, within a pass %d" % (at_join, own))
    check(at_join <= own * 1.2, "a join steps by %d, the passage itself by at most %d" % (at_join, own))


# ---- the run ----------------------------------------------------------------

def run_on_disc(program, work, drive):
    """The program on the generated disc, driven by drive(display, app, cd_out);
    returns track 2's notes and both channels of what the CD played."""
    for tool in ("Xvfb", "xdotool"):
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    notes = track_two()
    cue = write_disc(work, notes)
    cd_out = os.path.join(work, "cd-out.raw")
    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    env = private_setup(display, work, cd_out, LENTARO_CD=cue)
    run_program(program, display, env, work, lambda app: drive(display, app, cd_out))
    left, right = read_output(cd_out)
    say("CD output: %d frames (%.2f s)" % (len(left), len(left) / RATE))
    return notes, left, right


def focused_main_window(display, app):
    """Waits until the main window is up with the focus; returns its id, its
    geometry and a check that the program still runs."""
    def alive():
        check(app.poll() is None, "lentaro ended early with status %s" % app.returncode)
        return True

    main = wait_for("the main window", lambda: alive() and display.main_window(), 20)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)
    return main, display.geometry(main), alive


def type_cycle(display, app, before=()):
    """Once the main window has the focus, the keys `before`, then track 2 and
    the cycle typed into the real window and ticked; returns the window's
    geometry and a check that the program still runs."""
    _, window, alive = focused_main_window(display, app)
    if before:
        display.key(*before)
    # The focus starts on CD Play; with the CD stopped, Pause and Stop are
    # skipped, so four Tabs reach the track list (Eject, Rew, Forw, list).
    display.key("Tab", "Tab", "Tab", "Tab", "Down")          # track 2
    display.key("Tab", "ctrl+a")                             # cycle start field
    display.type("0:%02d" % CYCLE[0])
    display.key("Return", "Tab", "space", "Tab", "ctrl+a")   # commit, tick Cycle, cycle end field
    display.type("0:%02d" % CYCLE[1])
    display.key("Return")
    return window, alive


def run(program, work):
    notes, left, right = run_on_disc(program, work, drive)
    whole = check_passes(left, right, notes)
    check_next_note_absent(left)
    check_joins_smooth(left, whole)


def drive(display, app, cd_out):
    window, alive = type_cycle(display, app)
    display.shot("cycle-typed", window)
    check(size_of(cd_out) <= 0, "the CD played before it was asked to")

    display.key("F2")                                        # CD Play, wherever the focus is
    wanted = (PASSES * PASS + RATE // 2) * FRAME_BYTES
    wait_for("the CD to start", lambda: alive() and size_of(cd_out) > 0, 20)
    say("F2: the CD plays")
    wait_for("%d passes and a half second on the CD output" % PASSES,
             lambda: alive() and size_of(cd_out) >= wanted, PASSES * 3 + 60, 0.2)
    display.key("F3")                                        # CD Stop
    display.shot("stopped", window)
    say("F3: the CD stops after %.2f s" % (size_of(cd_out) / FRAME_BYTES / RATE))
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-cdloop-", "a 3 s CD cycle played round three times, and nothing after it")


if __name__ == "__main__":
    sys.exit(main())
