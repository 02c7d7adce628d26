#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The CD pane's waveform strip with real X input on a private Xvfb: an
8-second WAVE file whose left channel counts its own frames is the CD. The
strip shows it; the cycle's end edge is dragged to three quarters and its
start edge to a quarter, the cycle ticked (F4) and played (F2): the CD plays
from the new start and loops at the new end. Then a drag across the middle
of the strip makes a new cycle, which the CD plays next. Before all that, the
playhead must move along the strip while Forw is held.

Usage: waveform_drag_test.py PATH/TO/lentaro [--keep]
"""
import array
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (Display, check, exit_through_menu, private_setup, read_cd_output, run_program,  # noqa: E402
                      run_test, say, size_of, wait_for, wait_for_main, write_stereo_wav)

RATE = 44100
SECONDS = 8
FRAMES = SECONDS * RATE
FRAME_BYTES = 4
COUNT = 20000           # the left channel: frame % COUNT - COUNT / 2
TENTH = RATE // 10
# The strip's colours where the band covers it: its ground, the wave, an edge.
BAND = {(52, 74, 110), (170, 240, 190), (255, 210, 80), (60, 66, 78)}


def counter_track():
    samples = array.array("h")
    for i in range(FRAMES):
        samples.extend((i % COUNT - COUNT // 2, 0))
    return samples


def find_strip(rows, w, h):
    """The strip's box in the window: the rows and columns of the band's
    colours (the whole track is the band at first; the WAVE pane's strip has
    none); None while it is not drawn."""
    xs, ys = [], []
    for y in range(h):
        r = rows[y]
        hits = [x for x in range(w) if tuple(r[3 * x: 3 * x + 3]) in BAND]
        if len(hits) > w // 2:
            ys.append(y)
            xs.extend((hits[0], hits[-1]))
        elif ys:
            break  # the first run of such rows: the CD pane's strip
    if not ys:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def drag(display, x0, y, x1):
    display.xdotool("mousemove", str(x0), str(y))
    display.xdotool("mousedown", "1")
    for i in range(1, 9):
        display.xdotool("mousemove", str(x0 + (x1 - x0) * i // 8), str(y))
    display.xdotool("mouseup", "1")
    time.sleep(0.3)


def frame_of(value, near):
    """The track's frame whose counter reads `value`, nearest `near`."""
    base = value + COUNT // 2
    k = round((near - base) / COUNT)
    return base + k * COUNT


def check_cycle(left, start_near, end_near, what):
    """The passage played from its first frame: where it starts, where it loops."""
    check(len(left) > RATE, "the CD played less than a second for " + what)
    start = frame_of(left[0], start_near)
    check(abs(start - start_near) <= 2 * TENTH, "%s: the CD began at %.3f s, not near %.2f s"
          % (what, start / RATE, start_near / RATE))
    check(start % TENTH in (0, 294), "%s: the CD began at frame %d, which is no tenth of a second" % (what, start))
    # Frame by frame up to the loop's join (its crossfade mixes the last 5 ms).
    run = 1
    while run < len(left) and (left[run] - left[run - 1]) % COUNT == 1:
        run += 1
    end = start + run
    check(abs(end - end_near) <= 2 * TENTH + 300, "%s: the CD looped at %.3f s, not near %.2f s"
          % (what, end / RATE, end_near / RATE))
    say("%s: the CD played %.2f s to %.2f s" % (what, start / RATE, end / RATE))


def run(program, work):
    for tool in ("Xvfb", "xdotool", "xwd"):
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    track = os.path.join(work, "counter.wav")
    write_stereo_wav(track, RATE, counter_track())
    cd_out = os.path.join(work, "cd-out.raw")
    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    env = private_setup(display, work, cd_out, LENTARO_CD=track)
    cuts = []
    run_program(program, display, env, work, lambda app: drive(display, app, cd_out, cuts))
    left, _ = read_cd_output(cd_out)
    first, second = left[: cuts[0]], left[cuts[0]:]
    check_cycle(first, cuts[1], cuts[2], "the edges dragged")
    check_cycle(second, cuts[3], cuts[4], "the drag across")


def drive(display, app, cd_out, cuts):
    main, alive = wait_for_main(display, app)
    x, y, w, h = display.geometry(main)
    found = [None]

    def strip_drawn():
        alive()
        found[0] = find_strip(display.shot("strip", (x, y, w, h)), w, h)
        return found[0] is not None

    wait_for("the waveform strip with its band", strip_drawn, 10, 0.2)
    sx, sy, sw, sh = found[0]
    say("the strip: %dx%d at (%d, %d) in the window" % (sw, sh, sx, sy))
    mid = y + sy + sh // 2
    fields = (x, y, w, sy)  # everything above the strip: the cycle fields among it

    def frame_at(px):
        return round(px * FRAMES / sw)

    # Forw held (three Tabs from CD Play, the space bar down): the playhead
    # moves along the strip as the CD winds.
    strip = (x + sx, y + sy, sw, sh)
    display.key("Tab", "Tab", "Tab")
    display.xdotool("keydown", "space")
    time.sleep(0.8)
    first = display.shot("winding-1", strip)
    time.sleep(0.8)
    second = display.shot("winding-2", strip)
    display.xdotool("keyup", "space")
    check(first != second, "the playhead stood still while Forw was held")
    say("the playhead moves while the CD winds")

    before = display.shot("fields-before", fields)
    drag(display, x + sx + sw - 1, mid, x + sx + sw * 3 // 4)
    drag(display, x + sx, mid, x + sx + sw // 4)
    after = display.shot("fields-after-edges", fields)
    check(after != before, "the cycle fields did not change when the edges were dragged")
    display.shot("edges-dragged", (x, y, w, h))

    display.key("F4")   # CD Cycle
    display.key("F2")   # CD Play
    wait_for("4.5 s of the CD", lambda: alive() and size_of(cd_out) >= int(4.5 * RATE) * FRAME_BYTES, 30, 0.1)
    display.key("F3")
    time.sleep(0.5)
    cuts.extend((size_of(cd_out) // FRAME_BYTES, frame_at(sw // 4), frame_at(sw * 3 // 4)))

    before = after
    a, b = sx + sw * 2 // 5, sx + sw * 11 // 20
    drag(display, x + a, mid, x + b)
    after = display.shot("fields-after-across", fields)
    check(after != before, "the cycle fields did not change on a drag across the strip")
    display.shot("dragged-across", (x, y, w, h))
    played = size_of(cd_out)
    display.key("F2")
    wait_for("2 s more of the CD", lambda: alive() and size_of(cd_out) >= played + 2 * RATE * FRAME_BYTES, 30, 0.1)
    display.key("F3")
    time.sleep(0.3)
    cuts.extend((frame_at(a - sx), frame_at(b - sx)))
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-strip-", "the cycle dragged on the waveform and played")


if __name__ == "__main__":
    sys.exit(main())
