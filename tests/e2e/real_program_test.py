#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program driven for real: build/lentaro on its own Xvfb, a generated
BIN/CUE disc, ALSA through the file plugin, and nothing but X input events
(xdotool) to steer it. The road of a passage end to end: track 2, a typed cycle,
Rec (the cycle taken from the disc at read speed) and the conversion, Octave Down playback, a scan with Forw,
both files saved through the Save dialog, File > Exit. Then everything is
checked from outside: the saved WAVE files, the audio ALSA received, the
settings file and the temporary folder.

Usage: real_program_test.py PATH/TO/lentaro [--keep]
Every wait is for a state the program shows from outside (a window, a file,
its size settling, a changed screen); the whole run is bounded.
"""
import array
import math
import os
import shutil
import struct
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (Display, check, run_test, give_focus_back, private_setup, run_program, say, size_of,  # noqa: E402
                      wait_for, wait_until_settled)

CD_RATE = 44100
# Track lengths in seconds and their steady tones (Hz). Each tone fits a whole
# number of periods into a second, so one second repeats seamlessly.
TRACKS = [(6, 330), (20, 440), (10, 550)]
CYCLE_START_S, CYCLE_END_S = 1, 4
# First-run settings: 22050 Hz, 8 bits, "50%" (-6.9 semitones).
RATE, STRETCH = 22050, 2.0 ** (6.9 / 12.0)

# ---- the disc ---------------------------------------------------------------

def write_disc(folder):
    data = bytearray()
    cue = ['FILE "disc.bin" BINARY']
    frame = 0
    for number, (seconds, hz) in enumerate(TRACKS, 1):
        second = array.array("h")
        for i in range(CD_RATE):
            v = int(round(12000 * math.sin(2 * math.pi * hz * i / CD_RATE)))
            second.extend((v, v))
        if sys.byteorder != "little":
            second.byteswap()
        sector = frame // 588
        cue.append("  TRACK %02d AUDIO" % number)
        cue.append("    INDEX 01 %02d:%02d:%02d" % (sector // 75 // 60, sector // 75 % 60, sector % 75))
        data += second.tobytes() * seconds
        frame += seconds * CD_RATE
    with open(os.path.join(folder, "disc.bin"), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "disc.cue"), "w") as f:
        f.write("\n".join(cue) + "\n")
    return os.path.join(folder, "disc.cue")


# ---- measuring sound --------------------------------------------------------

def tone_hz(samples, rate, threshold):
    """Frequency of a steady tone from its rising crossings, with hysteresis so
    that noise around zero does not count; measured over the middle half."""
    n = len(samples)
    part = samples[n // 4: 3 * n // 4]
    crossings, low, first, last = 0, False, None, None
    for i, v in enumerate(part):
        if v < -threshold:
            low = True
        elif v > threshold and low:
            low = False
            crossings += 1
            if first is None:
                first = i
            last = i
    check(crossings >= 20, "no steady tone found (%d crossings)" % crossings)
    return (crossings - 1) * rate / (last - first)


def u8_to_signed(data):
    return [b - 128 for b in data]


def s16_stereo_left(data):
    a = array.array("h")
    a.frombytes(data[: len(data) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return a[0::2]


def expect_tone(name, hz, expected, tolerance=0.03):
    say("%s: %.1f Hz (expected %.0f Hz)" % (name, hz, expected))
    check(abs(hz - expected) <= tolerance * expected,
          "%s: the tone is %.1f Hz, not %.0f Hz within %d%%" % (name, hz, expected, tolerance * 100))


# ---- the saved WAVE files ---------------------------------------------------

def read_export(path):
    """Checks the exported layout byte by byte and returns the PCM data."""
    with open(path, "rb") as f:
        b = f.read()
    check(len(b) >= 64040, "%s: %d bytes, shorter than the header" % (path, len(b)))
    check(b[0:4] == b"RIFF" and b[8:12] == b"WAVE", "%s: not RIFF WAVE" % path)
    check(b[12:16] == b"fmt " and struct.unpack_from("<I", b, 16)[0] == 64000,
          "%s: the format chunk is not 'fmt ' of 64000 bytes" % path)
    tag, channels, rate, avg, align, bits, cb = struct.unpack_from("<HHIIHHH", b, 20)
    check((tag, channels, rate, avg, align, bits, cb) == (1, 1, RATE, RATE, 1, 8, 0),
          "%s: format values %r" % (path, (tag, channels, rate, avg, align, bits, cb)))
    check(b[38:64020] == bytes(63982), "%s: the rest of the format block is not zero" % path)
    check(b[64020:64024] == b"fact" and struct.unpack_from("<I", b, 64024)[0] == 4, "%s: no fact chunk" % path)
    check(b[64032:64036] == b"data", "%s: no data chunk" % path)
    n = struct.unpack_from("<I", b, 64036)[0]
    pad = n & 1
    check(struct.unpack_from("<I", b, 64028)[0] == n, "%s: fact count is not the sample count %d" % (path, n))
    check(struct.unpack_from("<I", b, 4)[0] == 64032 + n + pad, "%s: RIFF size field" % path)
    check(len(b) == 64040 + n + pad, "%s: file of %d bytes for %d data bytes" % (path, len(b), n))
    if pad:
        check(b[-1] == 0, "%s: the pad byte is not zero" % path)
    # A foreign reader agrees.
    with wave.open(path, "rb") as w:
        check((w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()) == (1, 1, RATE, n),
              "%s: Python's wave module reads %r" % (path, w.getparams()))
    return b[64040: 64040 + n]


# ---- the run ----------------------------------------------------------------

def run(program, work):
    for tool in ("Xvfb", "xdotool", "xwd"):
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    cue = write_disc(work)
    played = os.path.join(work, "wave-out.raw")   # the wave engine's playback
    cd_out = os.path.join(work, "cd-out.raw")     # the disc player's output
    config, tmp = os.path.join(work, "config"), os.path.join(work, "tmp")
    saved_rec, saved_conv = os.path.join(work, "recording.wav"), os.path.join(work, "converted.wav")

    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    env = private_setup(display, work, cd_out, played=played, LENTARO_CD=cue)
    run_program(program, display, env, work,
                lambda app: drive(display, app, tmp, played, cd_out, saved_rec, saved_conv))

    # ---- checks from outside ----
    recording = read_export(saved_rec)
    converted = read_export(saved_conv)
    rec_s, conv_s = len(recording) / RATE, len(converted) / RATE
    say("saved: recording %d bytes (%.2f s), converted %d bytes (%.2f s), ratio %.4f"
        % (len(recording), rec_s, len(converted), conv_s, len(converted) / len(recording)))
    check_cycle_length(rec_s)
    cycle = CYCLE_END_S - CYCLE_START_S
    check(abs(len(converted) / len(recording) - STRETCH) < 0.01,
          "converted/recorded = %.4f, not the 50%% step's %.4f" % (len(converted) / len(recording), STRETCH))
    expect_tone("recording", tone_hz(u8_to_signed(recording), RATE, 12), 440)
    expect_tone("converted (pitch kept)", tone_hz(u8_to_signed(converted), RATE, 12), 440)

    with open(played, "rb") as f:
        out = f.read()
    doubled = 2 * len(recording)
    say("ALSA playback file: %d bytes (the recording doubled: %d)" % (len(out), doubled))
    check(len(out) >= doubled * 0.98, "ALSA received %d bytes of the %d Octave Down plays" % (len(out), doubled))
    # Each recorded sample comes out on every other place, the filter's 50
    # samples late; the samples between are interpolated. A last ALSA period
    # may be rounded off.
    late = 50
    worst = max(abs(out[2 * (i + late)] - recording[i]) for i in range(len(recording) - 2048))
    say("Octave Down playback: recorded samples on every other place within %d" % worst)
    check(worst <= 3, "the played audio is not the recording doubled (a sample is off by %d)" % worst)
    expect_tone("Octave Down playback", tone_hz(u8_to_signed(out), RATE, 12), 220)

    cd = b""
    if os.path.exists(cd_out):  # the scan may have played nothing
        with open(cd_out, "rb") as f:
            cd = f.read()
    say("CD output file: %d bytes (%.2f s)" % (len(cd), len(cd) / 4 / CD_RATE))
    # Rec did not play the passage; what the CD played (the scan) is its track.
    check(len(cd) / 4 / CD_RATE < cycle - 0.3, "the CD played %.2f s for a Rec taken at read speed"
          % (len(cd) / 4 / CD_RATE))
    if len(cd) >= 4 * 2 * 1000:
        expect_tone("CD output", tone_hz(s16_stereo_left(cd), CD_RATE, 1000), 440)

    ini = os.path.join(config, "LENTARO.INI")
    check(os.path.exists(ini), "no LENTARO.INI in XDG_CONFIG_HOME")
    with open(ini) as f:
        lines = [line.strip() for line in f if line.strip()]
    sections, section = {}, None
    for line in lines:
        if line.startswith("["):
            section = line.strip("[]")
            sections.setdefault(section, {})
        else:
            k, _, v = line.partition("=")
            check(section is not None, "LENTARO.INI: a key outside a section: %r" % line)
            sections[section][k] = v
    expected = {"CD Settings": {"Focus On Stop": "0", "Live Speed": "100", "Live Pitch": "0",
                                "Live Climb Step": "5"},
                "Wave Settings": {"FFT Size": "1", "Sample Frequency": "2", "Slow Down Factor": "3",
                                  "Bits Per Sample": "0", "Play File": "0", "Engine": "1",
                                  "Climb To Full Speed": "0", "Passes Per Step": "3"},
                # LENTARO_CD's image with the passage typed in it, and the
                # folder of the last save, for the next run's Save dialog.
                "Recent Sources": {"Source1": '"%s"' % cue,
                                   "Passage1": "2 0:%02d 0:%02d" % (CYCLE_START_S, CYCLE_END_S),
                                   "Live1": "100 0",
                                   "Save Folder": '"%s"' % os.path.dirname(saved_conv)}}
    check(sections == expected, "LENTARO.INI holds %r" % sections)
    say("LENTARO.INI holds the twelve keys, Play File=0 after the switch to Octave Down, the image's passage and speed and the save folder")

    left = [n for _, _, names in os.walk(tmp) for n in names if n.startswith(("lnt", "fft"))]
    check(not left, "temporary files left in TMPDIR: %s" % left)


def check_cycle_length(seconds):
    # The drive stops the recording at the cycle's end itself, to the CD frame.
    cycle = CYCLE_END_S - CYCLE_START_S
    check(abs(seconds - cycle) * RATE < 1,
          "the recording lasts %.5f s for a cycle of %d s in track 2" % (seconds, cycle))


def drive(display, app, tmp, played, cd_out, saved_rec, saved_conv):
    def alive():
        check(app.poll() is None, "lentaro ended early with status %s" % app.returncode)
        return True

    main = wait_for("the main window", lambda: alive() and display.main_window(), 20)
    wx, wy, ww, wh = display.geometry(main)
    check(ww > 100 and wh > 100, "the main window is %dx%d" % (ww, wh))
    say("main window %s at %d,%d, %dx%d" % (main, wx, wy, ww, wh))
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)
    def temporary(prefix):  # in the run's private folder below TMPDIR
        found = [os.path.join(d, n) for d, _, names in os.walk(tmp) for n in names if n.startswith(prefix)]
        return found[0] if len(found) == 1 else None

    rec_file, conv_file = wait_for("the two temporary files",
                                   lambda: temporary("lnt") and temporary("fft") and (temporary("lnt"), temporary("fft")), 10)
    window = (wx, wy, ww, wh)
    display.shot("started", window)

    # The position display: x from the template (57..117 of 174 dialog units
    # across the client, which is the window's width), in the top quarter.
    dx0, dx1 = wx + ww * 57 // 174 + 2, wx + ww * 117 // 174 - 2
    display_box = (dx0, wy, dx1 - dx0, wh // 4)

    # The focus starts on CD Play; with the CD stopped Pause and Stop are
    # disabled, so four Tabs reach the track list (Eject, Rew, Forw, list).
    # The times are typed at once, before the next once-a-second poll of the
    # drive: they must still belong to the chosen track.
    display.key("Tab", "Tab", "Tab", "Tab", "Down")          # track 2
    display.key("Tab", "ctrl+a")                             # cycle start field
    display.type("0:%02d" % CYCLE_START_S)
    display.key("Return", "Tab", "space", "Tab", "ctrl+a")   # commit, tick Cycle, cycle end field
    display.type("0:%02d" % CYCLE_END_S)
    display.key("Return")
    display.shot("cycle-typed", window)
    # On past the live speed slider, its field and the pitch fields; wave Play
    # and Stop are disabled before a recording: the fifth Tab is Rec.
    display.key(*["Tab"] * 5, "space")
    say("Rec pressed")
    wait_for("the recording to start", lambda: alive() and size_of(rec_file) > 0, 15)
    # The disc is read by the program itself: Rec takes the cycle from it at
    # read speed, without playing it, and the conversion follows.
    rec_size, conv_size = wait_until_settled(
        "the recording and the conversion to finish", [rec_file, conv_file], 1.5, 40)
    wait_for("the progress window to close", lambda: alive() and len(display.visible_windows()) == 1, 10)
    say("recorded %d bytes, converted %d bytes, CD played %d bytes" % (rec_size, conv_size, size_of(cd_out)))
    check_cycle_length(rec_size / RATE)
    display.shot("converted", window)

    # Options > Wave Type > Octave Down; the focus is back on wave Play,
    # where the control-state update put it after the conversion.
    display.key("alt+o")
    display.key("a")
    display.key("o")
    wait_for("the menus to close", lambda: alive() and len(display.visible_windows()) == 1, 10)
    display.key("space")                                     # wave Play
    wait_for("the playback to reach ALSA", lambda: alive() and size_of(played) > 0, 10)
    say("wave Play: playback reaches the ALSA file")

    # The focus is now on wave Stop; nine Shift+Tabs back (wave Play is
    # disabled while playing, then the live speed and pitch and the cycle)
    # land on Forw. The CD was stopped by wave Play, so the position display
    # holds still until the scan moves it.
    display.key(*["shift+Tab"] * 9)
    before = display.shot("before-forw", display_box)
    time.sleep(1.2)
    check(display.shot("before-forw-still", display_box) == before, "the position display moves without a scan")
    display.xdotool("keydown", "space")
    time.sleep(2.0)
    display.xdotool("keyup", "space")
    say("Forw held for two seconds")
    wait_for("the scan to move the position display",
             lambda: alive() and display.shot("after-forw", display_box) != before, 5, 0.3)
    display.shot("after-forw-window", window)

    # Let the playback run out (Octave Down plays the recording doubled).
    wait_until_settled("the playback to end", [played], 2.0, 40, at_least=2 * rec_size * 98 // 100)
    time.sleep(0.5)

    # File > Save Unconverted, then File > Save Converted, through the Save dialog.
    for menu_key, target, label in (("u", saved_rec, "unconverted"), ("c", saved_conv, "converted")):
        display.key("alt+f")
        display.key(menu_key)
        dialog = wait_for("the Save dialog", lambda: alive() and [
            i for i, n in display.visible_windows().items() if i != main], 10)
        wait_for("the keyboard focus in the Save dialog", lambda: display.focus() == dialog[0], 5)
        display.shot("save-" + label, display.geometry(dialog[0]))
        display.key("ctrl+a")
        display.type(target)
        display.key("Return")
        wait_until_settled("the %s file to be saved" % label, [target], 1.0, 20, at_least=64040)
        wait_for("the Save dialog to close", lambda: alive() and len(display.visible_windows()) == 1, 10)
        give_focus_back(display, main)
        say("saved the %s passage as %s" % (label, target))

    display.shot("before-exit", window)
    display.key("alt+f")
    display.key("x")                                         # File > Exit
    wait_for("lentaro to end", lambda: app.poll() is not None, 20)


def main():
    return run_test(__doc__, run, 1, "lentaro-e2e-", "the whole road of a passage through the real window")


if __name__ == "__main__":
    sys.exit(main())
