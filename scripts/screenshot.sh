#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the README's screenshot: the main window with the demo disc playing a
# cycled passage, under Xvfb. Usage: screenshot.sh [build folder] [output.png]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
output=$(realpath -m "${2:-$build/screenshot.png}")
. "$here/xvfb_env.sh"

"${lentaro_env[@]}" "$build/lentaro" >/dev/null 2>&1 &
pid=$!
id=$(wait_for_window 10)
xdotool windowfocus --sync "$id"
# Tick Cycle (six Tabs from CD Play, skipping the disabled Pause and Stop),
# go back to CD Play and play the passage.
xdotool key --delay 50 Tab Tab Tab Tab Tab Tab space
xdotool key --delay 50 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab space
sleep 2.5
import -window "$id" "$output"
kill -TERM "$pid"; wait "$pid" || true
echo "$output"
