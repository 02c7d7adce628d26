#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Opening one's own music in the real program, with real X input: File > Open...
with the path typed into the dialog and Enter, then a file dropped on the window
through the XDND protocol (as a file manager drops it), a cycle of the dropped
file played and heard on the CD output, and after a restart the recent source
back with its passage: the cycle then plays the same seconds again.

The dropped file plays a different tone in each second (second k: 300 + 60 k Hz),
so the CD output tells which seconds of it were played.

Usage: open_music_test.py PATH/TO/lentaro PATH/TO/xdnd_drop [--keep]
"""
import array
import math
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (Display, check, exit_through_menu, give_focus_back, private_setup, run_test,  # noqa: E402
                      say, size_of, stop, wait_for, write_stereo_wav)

RATE = 44100
SECONDS = 10
CYCLE = (1, 4)  # the passage typed in the first run, in whole seconds


def hz_of_second(k):
    return 300 + 60 * k


def write_wav(path, seconds, hz_at):
    samples = array.array("h")
    phase = 0.0
    for k in range(seconds):
        step = 2 * math.pi * hz_at(k) / RATE
        for _ in range(RATE):
            v = int(round(9000 * math.sin(phase)))
            samples.extend((v, v))
            phase += step
    write_stereo_wav(path, RATE, samples)


def left_channel(data):
    a = array.array("h")
    a.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return a[0::2]


def window_hz(samples):
    """The tone of a short stretch from its rising crossings, or None when quiet."""
    if max(abs(v) for v in samples) < 2000:
        return None
    first = last = None
    crossings = 0
    for i in range(1, len(samples)):
        if samples[i - 1] < 0 <= samples[i]:
            at = i - 1 + -samples[i - 1] / (samples[i] - samples[i - 1])
            first = at if first is None else first
            last = at
            crossings += 1
    if crossings < 10:
        return None
    return (crossings - 1) * RATE / (last - first)


def check_cycle_heard(cd_data, label):
    """Every fifth of a second of what the CD played is a second of the passage
    (or a mix at a boundary), never a second outside it."""
    allowed = [hz_of_second(k) for k in range(CYCLE[0], CYCLE[1] + 1)]
    outside = [hz_of_second(k) for k in range(SECONDS) if k < CYCLE[0] or k > CYCLE[1] + 1]
    samples = left_channel(cd_data)
    n = RATE // 5
    heard, inside, wrong = 0, 0, []
    for start in range(0, len(samples) - n, n):
        hz = window_hz(samples[start: start + n])
        if hz is None:
            continue
        heard += 1
        if any(abs(hz - a) < 6 for a in allowed):
            inside += 1
        elif any(abs(hz - o) < 6 for o in outside):
            wrong.append(round(hz))
    say("%s: %d stretches heard, %d of them seconds %d to %d of the file, %d outside" %
        (label, heard, inside, CYCLE[0], CYCLE[1], len(wrong)))
    check(heard >= 25, "%s: the CD output holds %d stretches of sound" % (label, heard))
    check(not wrong, "%s: the CD played seconds outside the passage (%r Hz)" % (label, wrong))
    check(inside >= heard * 0.6, "%s: only %d of %d stretches are of the passage" % (label, inside, heard))


def start(program, display, env, work, label):
    log = open(os.path.join(work, label + ".log"), "w")
    app = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
    main = wait_for("the main window", lambda: app.poll() is None and display.main_window(), 20)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)
    return app, main, log


def title(display, main):
    return display.xdotool("getwindowname", main)


def wait_for_title(display, main, text):
    wait_for("the title %r" % text, lambda: title(display, main) == text, 10)
    say("the window is titled %r" % text)


def finish(display, app, log, label):
    exit_through_menu(display, app)
    log.close()
    check(app.returncode == 0, "%s: lentaro ended with status %d" % (label, app.returncode))


def play_for(display, cd_out, seconds, label):
    before = max(size_of(cd_out), 0)
    display.key("space")                                      # CD Play
    wait_for("%d s of the CD output" % seconds,
             lambda: size_of(cd_out) >= before + seconds * RATE * 4, seconds + 20, 0.2)
    display.key("space")                                      # the focus went to Pause
    with open(cd_out, "rb") as f:
        f.seek(before)
        check_cycle_heard(f.read(), label)


def run(program, dropper, work):
    for tool in ("Xvfb", "xdotool", "xwd", "flac"):
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    cd_out = os.path.join(work, "cd-out.raw")
    # No LENTARO_CD: the program chooses, so that the restart opens the last source.
    env = private_setup(display, work, cd_out)
    try:
        music = os.path.join(work, "home", "Music")
        write_wav(os.path.join(work, "song.wav"), 3, lambda k: 660)
        song = os.path.join(music, "song.flac")
        subprocess.run(["flac", "-s", "-f", "-o", song, os.path.join(work, "song.wav")], check=True)
        dropped = os.path.join(music, "drop.wav")
        write_wav(dropped, SECONDS, hz_of_second)

        # ---- the first run: the dialog, the drop, a cycle ----
        app, main, log = start(program, display, env, work, "first")
        try:
            wx, wy, ww, wh = display.geometry(main)
            display.key("ctrl+o")
            dialog = wait_for("the Open dialog", lambda: app.poll() is None and [
                i for i in display.visible_windows() if i != main], 10)[0]
            wait_for("the keyboard focus in the Open dialog", lambda: display.focus() == dialog, 5)
            display.shot("open-dialog", display.geometry(dialog))
            display.type(song)
            display.key("Return")
            wait_for("the Open dialog to close", lambda: len(display.visible_windows()) == 1, 10)
            give_focus_back(display, main)
            wait_for_title(display, main, "Lentaro - song")

            r = subprocess.run([dropper, main, str(wx + ww // 2), str(wy + wh // 3), dropped],
                               env=display.env, capture_output=True, text=True, timeout=30)
            check(r.returncode == 0, "the drop failed: " + r.stderr.strip())
            say(r.stdout.strip())
            wait_for_title(display, main, "Lentaro - drop")
            display.shot("dropped", (wx, wy, ww, wh))

            # The focus is on CD Play; with the CD stopped, five Tabs reach the
            # cycle start field (Pause and Stop are skipped).
            display.key("Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a")
            display.type("0:%02d" % CYCLE[0])
            display.key("Return", "Tab", "space", "Tab", "ctrl+a")   # commit, tick Cycle, the end field
            display.type("0:%02d" % CYCLE[1])
            display.key("Return")
            display.key(*["shift+Tab"] * 7)                        # back to CD Play
            play_for(display, cd_out, 7, "first run")
            display.shot("cycled", (wx, wy, ww, wh))
            finish(display, app, log, "first run")
        finally:
            stop(app)

        ini = open(os.path.join(work, "config", "LENTARO.INI")).read()
        check('Source1="%s"\nPassage1=1 0:%02d 0:%02d\nLive1=100 0\nSource2="%s"' % (dropped, CYCLE[0], CYCLE[1], song) in ini,
              "LENTARO.INI does not list the two sources with the passage:\n" + ini)
        say("LENTARO.INI lists the dropped file with its passage, then the opened one")

        # ---- the restart: the last source with its passage ----
        app, main, log = start(program, display, env, work, "second")
        try:
            wait_for_title(display, main, "Lentaro - drop")
            wx, wy, ww, wh = display.geometry(main)
            display.shot("restarted", (wx, wy, ww, wh))
            display.key(*["Tab"] * 6, "space")                    # tick Cycle
            display.key(*["shift+Tab"] * 6)                        # back to CD Play
            play_for(display, cd_out, 7, "after the restart")
            finish(display, app, log, "second run")
        finally:
            stop(app)
    finally:
        display.close()
        for label in ("first", "second"):
            path = os.path.join(work, label + ".log")
            if os.path.exists(path):
                text = open(path).read().strip()
                if text:
                    print("lentaro's output (%s run):\n%s" % (label, text))


def main():
    return run_test(__doc__, run, 2, "lentaro-open-",
                    "opened through the dialog and by a drop, cycled, and back after a restart")


if __name__ == "__main__":
    sys.exit(main())
