#!/usr/bin/env bash
# Starts build/lentaro for real under Xvfb with the demo disc and ALSA through
# its null/file plugins, checks that the main window shows, asks it to close
# (File > Exit from the keyboard, then SIGTERM in a second run) and checks a
# clean end: exit status 0, settings file written, no "lnt"/"fft" file left.
# Usage: window_check.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [ -z "${DISPLAY_READY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env DISPLAY_READY=1 "$0" "$build"
fi
. "$here/xvfb_env.sh"

has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
shows_windows() { [ "$(xdotool search --onlyvisible --pid "$1" | wc -l)" -ge "$2" ]; }
has_ended() { ! kill -0 "$1"; }

run_once() {  # $1: how to ask for the close
    rm -f "$work/config/LENTARO.INI"
    "${lentaro_env[@]}" "$build/lentaro" >"$work/out.txt" 2>&1 &
    local pid=$! id status=0
    if ! id=$(wait_for_window 10); then
        echo "FAIL ($1): no window named Lentaro appeared"; cat "$work/out.txt"; kill "$pid" || true; return 1
    fi
    case "$1" in
        menu)
            xdotool windowfocus --sync "$id"
            wait_until 10 has_focus "$id" || { echo "FAIL (menu): the window never took the focus"; kill "$pid"; return 1; }
            xdotool key --clearmodifiers alt+f
            # The File menu is a second window of the program's own.
            wait_until 10 shows_windows "$pid" 2 || { echo "FAIL (menu): Alt+F opened no menu"; kill "$pid"; return 1; }
            xdotool key x ;;
        signal) kill -TERM "$pid" ;;
    esac
    if ! wait_until 10 has_ended "$pid"; then echo "FAIL ($1): still running after the close request"; kill -9 "$pid"; return 1; fi
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "FAIL ($1): exit status $status"; cat "$work/out.txt"; return 1; }
    grep -q '^Play File=1$' "$work/config/LENTARO.INI" || { echo "FAIL ($1): settings not written"; return 1; }
    if ls "$work/tmp" | grep -q -E '^(lnt|fft)'; then echo "FAIL ($1): temporary files left"; ls "$work/tmp"; return 1; fi
    echo "ok ($1): window $id shown, closed with status 0, settings written, no temporary files left"
}

run_once menu
run_once signal
