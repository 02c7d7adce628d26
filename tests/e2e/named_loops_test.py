#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Named loops in the real program, with real keys on a private Xvfb: a
generated disc image whose recent entry in LENTARO.INI keeps two loops, one
in track 1 and one from 0:02 to 0:05 of track 2. Ctrl+PgDown, Ctrl+PgUp and
Ctrl+PgDown again make the track-2 loop the cycle; the Loops dialog (Ctrl+L)
is shown, the loop renamed there with Enter in its name field, and the
dialog closed with Escape; F2 plays the CD until it has gone round
three times, F3 stops it.

What the CD played must be that loop and nothing else, to the frame, as a
typed cycle plays; the loops, the second under its new name, are in
LENTARO.INI after the run.

Usage: named_loops_test.py PATH/TO/lentaro [--keep]
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cd_loop_test as cd_loop  # noqa: E402
from xsession import check, exit_through_menu, run_test, say, size_of, wait_for  # noqa: E402

LOOPS = ('Loop1.1=1 0:00:00 0:01:00 "warm-up"\n'
         'Loop1.2=2 0:%02d:00 0:%02d:00 "%%s"\n' % cd_loop.CYCLE)


def run(program, work):
    os.makedirs(os.path.join(work, "config"), mode=0o700, exist_ok=True)
    ini = os.path.join(work, "config", "LENTARO.INI")
    with open(ini, "w") as f:
        f.write('[Recent Sources]\nSource1="%s"\nPassage1=1 0:00 0:03\n%s'
                % (os.path.join(work, "disc.cue"), LOOPS % "the notes"))
    notes, left, right = cd_loop.run_on_disc(program, work, drive)
    cd_loop.check_passes(left, right, notes)
    cd_loop.check_next_note_absent(left)
    with open(ini) as f:
        kept = f.read()
    # '=', '[' and ']' are kept escaped, so no name reads as a key or a section.
    check(LOOPS % "Chorus \\x3d \\x5bB\\x5d" in kept, "the loops are not in LENTARO.INI after the run:\n" + kept)
    say("both loops are still in LENTARO.INI, the second under its new name")


def drive(display, app, cd_out):
    main, window, alive = cd_loop.focused_main_window(display, app)
    display.key("ctrl+Next", "ctrl+Prior", "ctrl+Next")
    time.sleep(0.3)
    display.shot("loop-chosen", window)
    display.key("ctrl+l")
    dialog = wait_for("the Loops dialog", lambda: alive() and display.window_named("Loops"), 10)
    time.sleep(0.3)
    display.shot("loops-dialog", display.geometry(dialog))
    # From the list to the name field; Enter there renames and leaves the dialog up.
    display.key("Tab", "ctrl+a")
    display.type("Chorus = [B]")
    display.key("Return")
    time.sleep(0.3)
    check(display.window_named("Loops"), "Enter in the name field closed the Loops dialog")
    display.shot("loop-renamed", display.geometry(dialog))
    display.key("Escape")
    wait_for("the Loops dialog to close", lambda: alive() and not display.window_named("Loops"), 10)
    wait_for("the keyboard focus back on the main window", lambda: display.focus() == main, 10)
    check(size_of(cd_out) <= 0, "the CD played before it was asked to")

    display.key("F2")
    wanted = (cd_loop.PASSES * cd_loop.PASS + cd_loop.RATE // 2) * cd_loop.FRAME_BYTES
    wait_for("the CD to start", lambda: alive() and size_of(cd_out) > 0, 20)
    wait_for("%d passes and a half second on the CD output" % cd_loop.PASSES,
             lambda: alive() and size_of(cd_out) >= wanted, cd_loop.PASSES * 3 + 60, 0.2)
    display.key("F3")
    say("Ctrl+PgDown, Ctrl+PgUp, Ctrl+PgDown, F2: the CD played the loop; F3 stopped it")
    exit_through_menu(display, app)


def main():
    return run_test(__doc__, run, 1, "lentaro-loops-", "the next and previous loop keys chose the loop the CD played")


if __name__ == "__main__":
    sys.exit(main())
