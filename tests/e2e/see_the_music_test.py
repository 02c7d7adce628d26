#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The main window as a user sees it, with real X input on a private Xvfb:
every Tab stop changes the picture, Enter on the focused CD Play plays the CD,
the position display moves (in tenths) while Forw is held down, and the window
can be resized to 1000 x 700 with the panes spread over it.

Usage: see_the_music_test.py PATH/TO/lentaro [--keep]
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (Display, check, exit_through_menu, private_setup, run_program, run_test, say,  # noqa: E402
                      wait_for, wait_for_main)

GREY = bytes((192, 192, 192))


def run(program, work):
    for tool in ("Xvfb", "xdotool", "xwd"):
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    env = private_setup(display, work, os.path.join(work, "cd-out.raw"), LENTARO_CD="demo")
    run_program(program, display, env, work, lambda app: drive(display, app))


def drive(display, app):
    main, alive = wait_for_main(display, app)
    x, y, w, h = display.geometry(main)
    window = (x, y, w, h)
    # The position display: the top fifth of the window, its middle half.
    position = (x + w // 4, y, w // 2, h // 5)

    # From CD Play round the ring (Pause and Stop are greyed, the WAVE fields
    # too): each stop must look different from the one before.
    before = display.shot("focus-play", window)
    for stop in ("eject", "rew", "forw", "list", "start", "cycle", "end"):
        display.key("Tab")
        now = display.shot("focus-" + stop, window)
        check(now != before, "the picture did not change when the focus moved to " + stop)
        before = now
    say("every Tab stop changes the picture")

    # Back to Forw and hold the space bar: the CD winds and the display follows.
    display.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    display.xdotool("keydown", "space")
    time.sleep(0.8)
    first = display.shot("winding-1", position)
    time.sleep(0.8)
    second = display.shot("winding-2", position)
    display.xdotool("keyup", "space")
    check(first != second, "the position display stood still while Forw was held")
    say("the position moves while Forw is held")

    # To CD Play (three back: Rew, Eject, Play) and Enter: the CD plays.
    display.key("shift+Tab", "shift+Tab", "shift+Tab", "Return")
    time.sleep(0.3)
    a = display.shot("playing-1", position)
    time.sleep(0.5)
    b = display.shot("playing-2", position)
    check(a != b, "Enter on CD Play did not play the CD (the position stood still)")
    say("Enter on the focused CD Play plays the CD")

    display.xdotool("windowsize", "--sync", main, "1000", "700")
    wait_for("the window at 1000 x 700", lambda: alive() and display.geometry(main)[2:] == (1000, 700), 10)
    time.sleep(0.3)
    x, y, w, h = display.geometry(main)
    rows = display.shot("at-1000x700", (x, y, w, h))
    # Controls reach the right fifth and the lower part of the window.
    right = sum(1 for r in rows[h // 10: h * 4 // 5] for i in range(w * 4 // 5, w) if r[3 * i: 3 * i + 3] != GREY)
    low = sum(1 for r in rows[h * 7 // 10: h * 17 // 20] for i in range(w) if r[3 * i: 3 * i + 3] != GREY)
    check(right > 500, "nothing drawn in the right fifth of the grown window (%d pixels)" % right)
    check(low > 500, "nothing drawn in the lower part of the grown window (%d pixels)" % low)
    say("at 1000 x 700 the panes spread over the window")
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-see-", "focus seen, Enter presses, the position winds, the window grows")


if __name__ == "__main__":
    sys.exit(main())
