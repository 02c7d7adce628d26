#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installed program: `cmake --install BUILD --prefix <temporary>` gives the
program, its help file, a desktop entry that desktop-file-validate accepts and
the icon it names, and AppStream data that appstreamcli accepts; the installed
program, started through the link on the PATH, finds its own help file
(Help > Index under Xvfb, compared with the page it shows when the help file is
missing). Then the Debian package (`cpack -G DEB`): its dependencies come from
the binaries, it holds the same tree under /usr, and its program, unpacked
into a scratch root, starts on the demo disc and ends cleanly.

Usage: install_test.py BUILD_FOLDER [--keep]
"""
import os
import shutil
import struct
import subprocess
import sys
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Display, check, run_test, say, stop, wait_for  # noqa: E402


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


def run_program(bin_dir, work, label, steps=lambda display, main: None):
    """Starts the lentaro of bin_dir on the demo disc under Xvfb, runs steps
    once its main window has the focus, closes it through File > Exit and
    returns what steps returned."""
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
        env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
        log = open(os.path.join(base, "lentaro.log"), "w")
        app = subprocess.Popen(["lentaro"], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=base)
        try:
            main = wait_for("the main window", lambda: app.poll() is None and display.main_window(), 20)
            wait_for("the focus on the main window", lambda: display.focus() == main, 10)
            result = steps(display, main)
            display.key("alt+f")
            display.key("x")
            wait_for("lentaro to end", lambda: app.poll() is not None, 20)
            check(app.returncode == 0, "%s: lentaro ended with status %d" % (label, app.returncode))
        finally:
            stop(app)
            log.close()
    return result


def help_page(display, main):
    """Opens Help > Index and returns a screenshot of the help viewer, then
    gives the focus back to the main window."""
    display.key("alt+h")
    display.key("i")
    viewer = wait_for("the help viewer", lambda: display.window_named("Lentaro Help"), 10)
    wait_for("the help viewer to be drawn", lambda: display.geometry(viewer)[2] > 100, 5)
    page = display.shot("help", display.geometry(viewer))
    display.xdotool("windowfocus", "--sync", main)
    wait_for("the focus back on the main window", lambda: display.focus() == main, 10)
    return page


def metainfo(path):
    """The AppStream file, accepted by appstreamcli (offline: no outside service)."""
    r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", path], capture_output=True, text=True)
    check(r.returncode == 0, "appstreamcli validate:\n" + r.stdout + r.stderr)
    root = ElementTree.parse(path).getroot()
    return {"id": root.findtext("id"), "launchable": root.findtext("launchable"),
            "screenshot": root.findtext("screenshots/screenshot/image") or "",
            "rating": root.find("content_rating") is not None}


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
    check(entry.get("Exec", "").split() == ["lentaro", "%f"], "the entry runs %r, not the installed lentaro on a file" % entry.get("Exec"))
    types = entry.get("MimeType", "").split(";")
    check(all(t in types for t in ("audio/flac", "audio/mpeg", "audio/x-wav", "audio/mp4", "video/mp4", "video/webm", "application/x-cue")),
          "the entry offers Lentaro for %r only" % types)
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

    metainfo_dir = os.path.join(prefix, "share", "metainfo")
    names = os.listdir(metainfo_dir) if os.path.isdir(metainfo_dir) else []
    check(len(names) == 1 and names[0].endswith(".metainfo.xml"), "share/metainfo holds %r" % names)
    info = metainfo(os.path.join(metainfo_dir, names[0]))
    check(names[0] == info["id"] + ".metainfo.xml", "%s holds the id %s" % (names[0], info["id"]))
    check(info["launchable"] == os.path.basename(entry_path), "the AppStream data launches %r" % info["launchable"])
    check(info["screenshot"].endswith("/docs/screenshot.png"), "the screenshot is %r" % info["screenshot"])
    check(info["rating"], "the AppStream data has no content rating")
    say("AppStream data %s valid" % names[0])

    bin_dir = os.path.join(prefix, "bin")
    found = run_program(bin_dir, work, "with-help", help_page)
    shutil.move(help_file, help_file + ".away")
    try:
        missing = run_program(bin_dir, work, "without-help", help_page)
    finally:
        shutil.move(help_file + ".away", help_file)
    check(found != missing, "the installed program shows the same page with and without its help file")
    say("the installed program shows its help file (and another page without it)")

    package(build, work, prefix)


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, n), root) for n in names}
    return found


def package(build, work, prefix):
    out = os.path.join(work, "package")
    r = subprocess.run(["cpack", "-G", "DEB", "-B", out], cwd=build, capture_output=True, text=True)
    check(r.returncode == 0, "cpack -G DEB failed:\n" + r.stdout + r.stderr)
    debs = [n for n in os.listdir(out) if n.startswith("lentaro_") and n.endswith(".deb")]
    check(len(debs) == 1, "cpack made %r" % debs)
    deb = os.path.join(out, debs[0])

    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True).stdout.strip()
    say("%s depends on: %s" % (debs[0], depends))
    # The libraries the program links, as the binaries' own symbols ask for them.
    for library in ("libc6 (>=", "libqt6widgets6", "libasound2", "libcdio", "libsndfile1", "libsamplerate0"):
        check(library in depends, "the package does not depend on %s: %r" % (library, depends))

    root = os.path.join(work, "root")
    r = subprocess.run(["dpkg-deb", "-x", deb, root], capture_output=True, text=True)
    check(r.returncode == 0, "dpkg-deb -x: " + r.stderr)
    packed = files_under(os.path.join(root, "usr"))
    installed = files_under(prefix)
    check(packed == installed, "the package's /usr and the installed tree differ: %r"
          % sorted(packed.symmetric_difference(installed)))
    check(os.path.realpath(os.path.join(root, "usr", "bin", "lentaro")).startswith(os.path.realpath(root) + os.sep),
          "the package's usr/bin/lentaro points outside it")
    run_program(os.path.join(root, "usr", "bin"), work, "package")
    say("the package's program starts on the demo disc and ends cleanly")


def main():
    for tool in ("cmake", "cpack", "dpkg-deb", "desktop-file-validate", "appstreamcli", "Xvfb", "xdotool", "xwd"):
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/deps.sh installs it)" % tool)
            return 1
    return run_test(__doc__, run, 1, "lentaro-install-",
                    "the installed tree and the package are complete and their program runs")


if __name__ == "__main__":
    sys.exit(main())
