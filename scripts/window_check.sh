#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts build/lentaro for real under Xvfb with the demo disc and ALSA through
# its null/file plugins, checks that the main window shows, asks it to close
# (File > Exit from the keyboard; SIGTERM; SIGTERM while the About box or the
# CD Settings dialog is up) and checks a clean end: exit status 0, settings
# file written, no "lnt"/"fft" file left. Then a signal ends the boxes shown
# before the main window: "already running" (status 2) and no recording
# device (status 1).
# Usage: window_check.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
. "$here/xvfb_env.sh"

has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }
shows_windows() { [ "$(xdotool search --onlyvisible --pid "$1" | wc -l)" -ge "$2" ]; }
has_ended() { ! kill -0 "$1"; }

# The focus is in a window of the program other than $2: its box or dialog.
box_has_focus() {  # $1 pid, $2 main window
    local w
    w=$(xdotool getwindowfocus) && [ "$w" != "$2" ] && [ "$(xdotool getwindowpid "$w")" = "$1" ]
}

# Opens a menu item from the keyboard (Alt+menu key, item key) and waits for the
# box or dialog it shows to take the focus.
open_from_menu() {  # $1 pid, $2 window, $3 menu key, $4 item key
    xdotool windowfocus --sync "$2"
    wait_until 10 has_focus "$2" || return 1
    xdotool key --clearmodifiers "alt+$3"
    wait_until 10 shows_windows "$1" 2 || return 1
    xdotool key "$4"
    wait_until 10 box_has_focus "$1" "$2"
}

run_once() {  # $1: how to ask for the close
    rm -f "$work/config/LENTARO.INI"
    "${lentaro_env[@]}" "$build/lentaro" >"$work/out.txt" 2>&1 &
    local pid=$! id status=0
    if ! id=$(wait_for_window 30); then
        echo "FAIL ($1): no window named Lentaro appeared"; cat "$work/out.txt"; kill "$pid" || true; return 1
    fi
    case "$1" in
        menu)
            xdotool windowfocus --sync "$id"
            wait_until 20 has_focus "$id" || { echo "FAIL (menu): the window never took the focus"; kill "$pid"; return 1; }
            xdotool key --clearmodifiers alt+f
            # The File menu is a second window of the program's own.
            wait_until 20 shows_windows "$pid" 2 || { echo "FAIL (menu): Alt+F opened no menu"; kill "$pid"; return 1; }
            xdotool key x ;;
        signal) kill -TERM "$pid" ;;
        signal-in-box | signal-in-dialog)
            local keys=(h a)
            [ "$1" = signal-in-dialog ] && keys=(o c)
            open_from_menu "$pid" "$id" "${keys[@]}" || { echo "FAIL ($1): the menu showed nothing"; kill -9 "$pid"; return 1; }
            kill -TERM "$pid" ;;
    esac
    if ! wait_until 30 has_ended "$pid"; then echo "FAIL ($1): still running after the close request"; kill -9 "$pid"; return 1; fi
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { echo "FAIL ($1): exit status $status"; cat "$work/out.txt"; return 1; }
    grep -q '^Play File=1$' "$work/config/LENTARO.INI" || { echo "FAIL ($1): settings not written"; return 1; }
    if ls "$work/tmp" | grep -q -E '^(lnt|fft)'; then echo "FAIL ($1): temporary files left"; ls "$work/tmp"; return 1; fi
    echo "ok ($1): window $id shown, closed with status 0, settings written, no temporary files left"
}

# A box shown before any main window: SIGTERM ends it and the program, with
# the status of the failure.
start_box() {  # $1 name, $2 expected status, then the environment's extra words
    local name=$1 expected=$2 status=0
    shift 2
    "${lentaro_env[@]}" "$@" "$build/lentaro" >"$work/box.txt" 2>&1 &
    local pid=$!
    wait_until 10 shows_windows "$pid" 1 || { echo "FAIL ($name): no box appeared"; cat "$work/box.txt"; kill -9 "$pid"; return 1; }
    kill -TERM "$pid"
    if ! wait_until 10 has_ended "$pid"; then echo "FAIL ($name): the box stayed up after SIGTERM"; kill -9 "$pid"; return 1; fi
    wait "$pid" || status=$?
    [ "$status" -eq "$expected" ] || { echo "FAIL ($name): exit status $status, not $expected"; return 1; }
    echo "ok ($name): the box ended on SIGTERM, exit status $status"
}

already_running() {
    "${lentaro_env[@]}" "$build/lentaro" >"$work/first.txt" 2>&1 &
    local first=$!
    wait_for_window 10 >/dev/null || { echo "FAIL (already-running): the first never showed"; kill "$first"; return 1; }
    start_box already-running 2 || { kill "$first"; return 1; }
    kill -0 "$first" || { echo "FAIL (already-running): the first instance ended too"; return 1; }
    kill -TERM "$first"; wait "$first" || true
}

run_once menu
run_once signal
run_once signal-in-box
run_once signal-in-dialog
already_running
start_box no-recording-device 1 LENTARO_WAVEIN=no-such-capture-device
