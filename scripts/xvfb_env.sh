# Sourced by the scripts that run build/lentaro for real on a private X server:
# a scratch folder with its own config, temp and runtime folders, ALSA through
# the null and file plugins (no sound card needed), the demo disc, and no
# session bus: D-Bus and the accessibility bus point at a socket that does not
# exist, so the toolkit finds no outside service, whatever the machine runs.
# Afterwards: $work, $lentaro_env (an env(1) argument list), wait_for_window,
# wait_until.
work=$(mktemp -d /tmp/lentaro-xvfb-XXXXXX)
trap 'rm -rf "$work"' EXIT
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
             XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp"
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
