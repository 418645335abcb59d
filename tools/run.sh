#!/bin/sh
# Starts Voltrix from the build folder given as the first argument.
#
# On a desktop it simply runs there. Without a display it brings its own: a virtual X display and, when no
# sound server answers, a private PulseAudio server whose input is a test tone near 1 kHz; it then saves a
# screenshot of the running program every few seconds, and says where, until interrupted (Ctrl+C).
set -eu
BUILD=$(cd "${1:-build}" && pwd)
EXE="$BUILD/app/voltrix"
HERE=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$EXE" ]; then
    echo "The program has not been built: $EXE is missing." >&2
    exit 1
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$EXE"
fi

WORK=$(mktemp -d /tmp/voltrix-run.XXXXXX)
SHOTS="$BUILD/screenshots"
mkdir -p "$SHOTS"
. "$HERE/tools/headless.sh"
headless_trap 0
start_virtual_display
runtime_folder
echo "No display here: Voltrix runs on the virtual display $DISPLAY."

# A sound server of the user's own if one answers, else a private one with a test tone as input.
echo "autospawn = no" > "$WORK/client.conf"
if ! PULSE_CLIENTCONFIG="$WORK/client.conf" pactl info >/dev/null 2>&1; then
    start_private_server
    # Exactly 1 kHz fills every 100 ms capture buffer with the same hundred periods, so its trace stands still;
    # 997 Hz drifts by seven tenths of a period from one buffer to the next, and the screenshots show it move.
    pactl load-module module-sine-source source_name=vtx_run_tone frequency=997 rate=44100 >/dev/null
    pactl set-default-source vtx_run_tone
    echo "No sound server answers: a private one plays a 997 Hz test tone into the input."
fi

"$EXE" &
APPPID=$!
echo "Screenshots of the running program go to $SHOTS every 3 seconds; Ctrl+C ends."
n=0
while kill -0 "$APPPID" 2>/dev/null; do
    sleep 3
    n=$((n + 1))
    import -window root "$SHOTS/voltrix-$(printf %03d $n).png" 2>/dev/null && echo "  $SHOTS/voltrix-$(printf %03d $n).png"
done
wait "$APPPID" || true
