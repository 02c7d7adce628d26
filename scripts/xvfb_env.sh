# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run build/lentaro for real on a private X server:
# Xvfb on a display of its own, a scratch folder with its own config, temp and
# runtime folders, ALSA through the null and file plugins (no sound card
# needed), the demo disc, and no session bus: D-Bus and the accessibility bus
# point at a socket that does not exist, so the toolkit finds no outside
# service, whatever the machine runs. Afterwards: $DISPLAY, $work,
# $lentaro_env (an env(1) argument list), wait_for_window, wait_until.
work=$(mktemp -d /tmp/lentaro-xvfb-XXXXXX)
xvfb_pid=""
trap '[ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/tmp" "$work/run"
chmod 700 "$work/run"
cat > "$work/asoundrc" <<ALSA
pcm.!default {
    type asym
    playback.pcm { type file slave.pcm { type null } file "$work/played.raw" format raw }
    capture.pcm { type null }
}
ALSA
lentaro_env=(env -u QT_QPA_PLATFORM -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON NO_AT_BRIDGE=1
             DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" AT_SPI_BUS_ADDRESS="unix:path=$work/no-bus"
             XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp"
             XDG_RUNTIME_DIR="$work/run" ALSA_CONFIG_PATH="$work/asoundrc" LENTARO_CD=demo)

# Prints the id of the visible main window ("Lentaro", or "Lentaro - " and the
# track's title) once it shows
# (polling every few milliseconds); fails after $1 seconds (default 10).
wait_for_window() {
    local deadline=$((SECONDS + ${1:-10})) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name '^Lentaro( - .*)?$' 2>/dev/null | head -n1) || true
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.005
    done
    return 1
}

# Runs "$@" every few milliseconds until it succeeds; fails after $1 seconds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.005
    done
}

# The server picks a free display itself and writes its number once it takes
# clients (-displayfd), so servers started side by side never race for one;
# -noreset, else it resets when its last client leaves and refuses the next.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_until 30 grep -q '^[0-9][0-9]*$' "$work/display"; then
    echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
