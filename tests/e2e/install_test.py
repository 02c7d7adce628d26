#!/usr/bin/env python3
"""The installed program: `cmake --install BUILD --prefix <temporary>` gives the
program, its help file, a desktop entry that desktop-file-validate accepts and
the icon it names; and the installed program, started through the link on the
PATH, finds its own help file (Help > Index under Xvfb, compared with the page
it shows when the help file is missing).

Usage: install_test.py BUILD_FOLDER [--keep]
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Display, Failure, check, elapsed, say, stop, wait_for  # noqa: E402


def desktop_entry(path):
    entry, group = {}, None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif "=" in line and group == "[Desktop Entry]":
                k, _, v = line.partition("=")
                entry[k.strip()] = v.strip()
    return entry


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def help_page(program, work, label):
    """Starts the program, opens Help > Index and returns a screenshot of the
    help viewer; the program is then closed through File > Exit."""
    for sub in ("config", "tmp", "run", "home"):
        os.makedirs(os.path.join(work, label, sub), mode=0o700, exist_ok=True)
    base = os.path.join(work, label)
    with open(os.path.join(base, "asoundrc"), "w") as f:
        f.write('</usr/share/alsa/alsa.conf>\npcm.!default { type null }\n')
    with Display(base) as display:
        env = {k: v for k, v in display.env.items()
               if not k.startswith("LENTARO_") and k not in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
        env.update(ALSA_CONFIG_PATH=os.path.join(base, "asoundrc"), LENTARO_CD="demo",
                   XDG_CONFIG_HOME=os.path.join(base, "config"), TMPDIR=os.path.join(base, "tmp"),
                   XDG_RUNTIME_DIR=os.path.join(base, "run"), HOME=os.path.join(base, "home"))
        # Started by its name from the PATH, from an unrelated folder, as a
        # desktop launcher does.
        env["PATH"] = os.path.join(work, "prefix", "bin") + os.pathsep + env.get("PATH", "")
        log = open(os.path.join(base, "lentaro.log"), "w")
        app = subprocess.Popen(["lentaro"], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=base)
        try:
            main = wait_for("the main window", lambda: app.poll() is None and display.window_named("Lentaro"), 20)
            wait_for("the focus on the main window", lambda: display.focus() == main, 10)
            display.key("alt+h")
            display.key("i")
            viewer = wait_for("the help viewer", lambda: display.window_named("Lentaro Help"), 10)
            x, y, w, h = display.geometry(viewer)
            wait_for("the help viewer to be drawn", lambda: display.geometry(viewer)[2] > 100, 5)
            page = display.shot("help", (x, y, w, h))
            display.xdotool("windowfocus", "--sync", main)
            display.key("alt+f")
            display.key("x")
            wait_for("lentaro to end", lambda: app.poll() is not None, 20)
            check(app.returncode == 0, "the installed lentaro ended with status %d" % app.returncode)
        finally:
            stop(app)
            log.close()
    return page


def run(build, work):
    prefix = os.path.join(work, "prefix")
    r = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
    check(r.returncode == 0, "cmake --install failed:\n" + r.stdout + r.stderr)

    program = os.path.join(prefix, "bin", "lentaro")
    check(os.path.isfile(program) and os.access(program, os.X_OK), "no program at bin/lentaro")
    real = os.path.realpath(program)
    help_file = os.path.join(os.path.dirname(real), "lentaro.hlp")
    check(real.startswith(os.path.realpath(prefix) + os.sep), "bin/lentaro points outside the prefix: " + real)
    check(os.path.isfile(help_file) and os.path.getsize(help_file) > 0, "no help file beside " + real)
    say("program %s, help file %s" % (os.path.relpath(real, prefix), os.path.relpath(help_file, prefix)))

    entry_path = os.path.join(prefix, "share", "applications", "lentaro.desktop")
    check(os.path.isfile(entry_path), "no desktop entry at share/applications/lentaro.desktop")
    r = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
    check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate: " + r.stdout + r.stderr)
    entry = desktop_entry(entry_path)
    check(entry.get("Exec", "").split()[0] == "lentaro", "the entry runs %r, not the installed lentaro" % entry.get("Exec"))
    icon_name = entry.get("Icon", "")
    icons = []
    for root, _, names in os.walk(os.path.join(prefix, "share", "icons", "hicolor")):
        icons += [os.path.join(root, n) for n in names if os.path.splitext(n)[0] == icon_name]
    check(icons, "no icon named %r under share/icons/hicolor" % icon_name)
    for icon in icons:
        w, h = png_size(icon)
        folder = os.path.basename(os.path.dirname(os.path.dirname(icon)))
        check(folder == "%dx%d" % (w, h), "%s is %dx%d" % (os.path.relpath(icon, prefix), w, h))
    say("desktop entry valid, icon %s" % ", ".join(os.path.relpath(i, prefix) for i in icons))

    found = help_page(program, work, "with-help")
    shutil.move(help_file, help_file + ".away")
    try:
        missing = help_page(program, work, "without-help")
    finally:
        shutil.move(help_file + ".away", help_file)
    check(found != missing, "the installed program shows the same page with and without its help file")
    say("the installed program shows its help file (and another page without it)")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print(__doc__)
        return 2
    for tool in ("cmake", "desktop-file-validate", "Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/deps.sh installs it)" % tool)
            return 1
    work = tempfile.mkdtemp(prefix="lentaro-install-")
    try:
        run(os.path.abspath(args[0]), work)
    except Failure as e:
        print("FAIL: %s\n(kept in %s)" % (e, work))
        return 1
    print("ok: the installed tree is complete and its program finds its help (%.0f s)" % elapsed())
    if "--keep" in sys.argv:
        print("kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
