# SPDX-License-Identifier: GPL-3.0-or-later
"""What the whole-program tests share: a private Xvfb driven with xdotool,
screenshots through xwd (saved as PNG for a look afterwards), and waits for
states seen from outside, each bounded and all within one overall limit."""
import array
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

RUN_LIMIT_S = 240  # the whole run, start to end
started_at = time.monotonic()


def elapsed():
    return time.monotonic() - started_at


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def say(message):
    print("[%5.1f s] %s" % (elapsed(), message), flush=True)


def wait_for(what, predicate, timeout, interval=0.05):
    """Polls until predicate() gives a true value and returns it."""
    deadline = min(time.monotonic() + timeout, started_at + RUN_LIMIT_S)
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def wait_until_settled(what, paths, quiet_s, timeout, at_least=1):
    """Waits until every file exists with at_least bytes and none has changed
    size for quiet_s seconds; returns the sizes."""
    last, since = None, time.monotonic()

    def settled():
        nonlocal last, since
        sizes = tuple(size_of(p) for p in paths)
        if sizes != last:
            last, since = sizes, time.monotonic()
            return None
        if min(sizes) >= at_least and time.monotonic() - since >= quiet_s:
            return sizes
        return None

    return wait_for(what, settled, timeout)


# ---- the X display ----------------------------------------------------------

class Display:
    def __init__(self, work):
        self.work = work
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            # -noreset: else the server resets when its last client leaves
            # (each xdotool call is one) and refuses the next for a while.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        check(number.strip().isdigit(), "Xvfb did not start: see xvfb.log")
        self.name = ":" + number.decode().strip()
        # No session bus and no accessibility bus: the toolkit finds no outside
        # service, whatever the machine runs.
        no_bus = "unix:path=" + os.path.join(work, "no-bus")
        self.env = {k: v for k, v in os.environ.items() if k != "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}
        self.env.update(DISPLAY=self.name, DBUS_SESSION_BUS_ADDRESS=no_bus, AT_SPI_BUS_ADDRESS=no_bus,
                        NO_AT_BRIDGE="1")
        self.shots = 0

    def xdotool(self, *args):
        r = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True, timeout=20)
        return r.stdout.strip()

    def key(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)
        time.sleep(0.1)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def focus(self):
        return self.xdotool("getwindowfocus", "-f")

    def visible_windows(self):
        ids = self.xdotool("search", "--onlyvisible", "--name", ".").split()
        names = {}
        for i in ids:
            names[i] = self.xdotool("getwindowname", i)
        return names

    def window_named(self, name):
        for i, n in self.visible_windows().items():
            if n == name:
                return i
        return None

    def main_window(self):
        """The program's main window: "Lentaro", or "Lentaro - " and the title of the track."""
        for i, n in self.visible_windows().items():
            if n == "Lentaro" or n.startswith("Lentaro - "):
                return i
        return None

    def geometry(self, wid):
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def grab(self):
        """The whole screen as (width, height, rows of RGB bytes), through xwd."""
        raw = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True, timeout=20).stdout
        fields = struct.unpack_from(">25I", raw, 0)
        header, width, height = fields[0], fields[4], fields[5]
        byte_order, bpp, stride, ncolors = fields[7], fields[11], fields[12], fields[19]
        check(bpp in (24, 32), "unexpected xwd pixel size %d" % bpp)
        step = bpp // 8
        start = header + 12 * ncolors
        # Least significant byte first is B G R (x); most significant first (x) R G B.
        order = (2, 1, 0) if byte_order == 0 else (step - 3, step - 2, step - 1)
        rows = []
        for y in range(height):
            line = raw[start + y * stride: start + y * stride + step * width]
            rgb = bytearray(3 * width)
            for c in range(3):
                rgb[c::3] = line[order[c]::step]
            rows.append(bytes(rgb))
        return width, height, rows

    def shot(self, label, box):
        """Saves the box (x, y, w, h) of the screen as a PNG in the work folder
        and returns its rows, for comparing."""
        _, _, rows = self.grab()
        x, y, w, h = box
        crop = [r[3 * x: 3 * (x + w)] for r in rows[y: y + h]]
        self.shots += 1
        write_png(os.path.join(self.work, "%02d-%s.png" % (self.shots, label)), w, h, crop)
        return crop

    def close(self):
        stop(self.server)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def give_focus_back(display, main):
    """After a dialog closes, a window manager gives the focus back to the main
    window (Xvfb has none): wait for it a little, then do what it would."""
    try:
        wait_for("the focus back", lambda: display.focus() == main, 1.0)
    except Failure:
        say("focus after the dialog: %r; giving it to the main window" % display.focus())
        display.xdotool("windowfocus", "--sync", main)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 5)




def wait_for_temporaries(tmp, alive):
    """The recording and converted files the program made in TMPDIR."""
    def temporary(prefix):
        found = [os.path.join(d, n) for d, _, names in os.walk(tmp) for n in names if n.startswith(prefix)]
        return found[0] if len(found) == 1 else None

    return wait_for("the two temporary files",
                    lambda: alive() and temporary("lnt") and temporary("fft") and (temporary("lnt"), temporary("fft")),
                    10)


def type_cd_cycle(display, start, end):
    """From CD Play: Eject, Rew, Forw, the track list, then the cycle fields
    with Cycle between them: the cycle typed (whole seconds) and ticked."""
    display.key("Tab", "Tab", "Tab", "Tab")
    display.key("Tab", "ctrl+a")
    display.type("0:%02d" % start)
    display.key("Return", "Tab", "space", "Tab", "ctrl+a")
    display.type("0:%02d" % end)
    display.key("Return")


def private_setup(display, work, cd_out, played=None, **settings):
    """The program's surroundings in the work folder: its own config, temporary,
    runtime and home folders, and an ALSA that writes the CD output into the
    file cd_out (as lentaro_cd), the wave engine's playback into the file
    played when one is given (as lentaro_wave), and plays everything else into
    nothing. Returns the environment to start it in; settings are added to it."""
    for sub in ("config", "tmp", "run", "home/Music"):
        os.makedirs(os.path.join(work, sub), mode=0o700, exist_ok=True)
    with open(os.path.join(work, "asoundrc"), "w") as f:
        f.write("</usr/share/alsa/alsa.conf>\n"
                'pcm.!default { type null }\n'
                'pcm.lentaro_cd { type file slave.pcm "null" file "%s" format "raw" }\n' % cd_out)
        if played:
            f.write('pcm.lentaro_wave { type file slave.pcm "null" file "%s" format "raw" }\n' % played)
    env = {k: v for k, v in display.env.items()
           if not k.startswith("LENTARO_") and k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
    env.update(ALSA_CONFIG_PATH=os.path.join(work, "asoundrc"), LENTARO_CDOUT="lentaro_cd",
               XDG_CONFIG_HOME=os.path.join(work, "config"), TMPDIR=os.path.join(work, "tmp"),
               XDG_RUNTIME_DIR=os.path.join(work, "run"), HOME=os.path.join(work, "home"),
               XDG_CACHE_HOME=os.path.join(work, "cache"))
    if played:
        env.update(LENTARO_WAVEOUT="lentaro_wave")
    env.update(settings)
    return env


def run_program(program, display, env, work, drive):
    """Starts the program, hands it to drive(app), which ends it, and expects
    status 0; the display is closed and what the program said is printed."""
    log = open(os.path.join(work, "lentaro.log"), "w")
    app = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=work)
    try:
        drive(app)
        check(app.wait(20) == 0, "lentaro ended with status %d" % app.returncode)
        say("lentaro ended with status 0")
    finally:
        stop(app)
        display.close()
        log.close()
        with open(os.path.join(work, "lentaro.log")) as f:
            text = f.read().strip()
        if text:
            print("lentaro's output:\n" + text)


def run_on_file(program, work, source, settings, drive, tools=("Xvfb", "xdotool")):
    """The program with the audio file `source` as its CD and `settings` as its
    settings file, the wave engine's playback going into work/wave-out.raw;
    drive(display, app, tmp, played) runs it to its end. Returns that file's path."""
    for tool in tools:
        check(shutil.which(tool), "%s is not installed (scripts/deps.sh installs it)" % tool)
    tmp = os.path.join(work, "tmp")
    played = os.path.join(work, "wave-out.raw")
    display = Display(work)
    say("Xvfb on %s, work folder %s" % (display.name, work))
    env = private_setup(display, work, os.path.join(work, "cd-out.raw"), played=played, LENTARO_CD=source)
    with open(os.path.join(work, "config", "LENTARO.INI"), "w") as f:
        f.write(settings)
    run_program(program, display, env, work, lambda app: drive(display, app, tmp, played))
    return played


def write_stereo_wav(path, rate, samples):
    """A 16-bit stereo WAVE file of `samples` (array "h", left and right in turn)."""
    if sys.byteorder != "little":
        samples = array.array("h", samples)
        samples.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


def read_cd_output(path):
    """Both channels of what the CD played (16-bit stereo), from its first frame."""
    with open(path, "rb") as f:
        raw = f.read()
    a = array.array("h")
    a.frombytes(raw[: len(raw) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return a[0::2], a[1::2]


def wait_for_main(display, app):
    """The main window once it shows with the keyboard focus, and a check
    that the program still runs."""
    def alive():
        check(app.poll() is None, "lentaro ended early with status %s" % app.returncode)
        return True

    main = wait_for("the main window", lambda: alive() and display.main_window(), 20)
    wait_for("the keyboard focus on the main window", lambda: display.focus() == main, 10)
    return main, alive


def exit_through_menu(display, app):
    """File > Exit, and the program's end."""
    display.key("alt+f")
    display.key("x")
    wait_for("lentaro to end", lambda: app.poll() is not None, 20)


def run_test(doc, run, nargs, prefix, done):
    """The command line of a whole-program test: `nargs` paths (made absolute)
    for run(*paths, work), a work folder kept when it fails or with --keep.
    Returns the exit status."""
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != nargs:
        print(doc)
        return 2
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        run(*[os.path.abspath(a) for a in args], work)
    except Failure as e:
        print("FAIL: %s\n(the screenshots and files are kept in %s)" % (e, work))
        return 1
    print("ok: %s (%.0f s)" % (done, elapsed()))
    if "--keep" in sys.argv:
        print("kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 0
