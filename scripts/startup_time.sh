#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the time from starting build/lentaro to its main window showing on
# the screen (under Xvfb, demo disc, ALSA null/file plugins), best and median
# of several runs. Usage: startup_time.sh [build folder] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-7}
. "$here/xvfb_env.sh"

times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "${lentaro_env[@]}" "$build/lentaro" >/dev/null 2>&1 &
    pid=$!
    wait_for_window 10 >/dev/null
    end=$(date +%s%N)
    kill -TERM "$pid"; wait "$pid" || true
    times+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to shown window over $runs runs: best ${sorted[0]} ms, median ${sorted[$((runs / 2))]} ms (goal: under 250 ms)"
