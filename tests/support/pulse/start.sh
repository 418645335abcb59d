#!/bin/sh
# Starts a private PulseAudio server for one test group and returns once it answers: a null sink and a 1 kHz
# sine source as the defaults, on the group's own socket DIR/socket. Usage: start.sh DIR
# Runs as root too (the server warns and goes on). Never touches a sound server of the machine's own: the server
# gets its own home and runtime folder, and clients are pointed at its socket with PULSE_SERVER.
set -eu
dir=$1
here=$(cd "$(dirname "$0")" && pwd)

"$here/stop.sh" "$dir"
mkdir -p "$dir/home/.config" "$dir/run"
chmod 700 "$dir/run"
{
    echo "load-module module-null-sink sink_name=vtx_null"
    echo "load-module module-sine-source source_name=vtx_sine frequency=1000 rate=44100"
    echo "set-default-sink vtx_null"
    echo "set-default-source vtx_sine"
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/socket"
} > "$dir/server.pa"
echo "autospawn = no" > "$dir/client.conf"

export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/home/.config"
export PULSE_CLIENTCONFIG="$dir/client.conf" DBUS_SESSION_BUS_ADDRESS=disabled:
# Every descriptor goes to a file, so that ctest does not wait on the server's output.
pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit --system=no \
    --use-pid-file=no </dev/null >"$dir/server.log" 2>&1 &
echo $! > "$dir/pid"

i=0
while [ $i -lt 100 ]; do
    if [ -S "$dir/socket" ] && PULSE_SERVER="unix:$dir/socket" pactl info >/dev/null 2>&1; then
        exit 0
    fi
    sleep 0.1
    i=$((i + 1))
done
echo "The private sound server did not come up; its log:" >&2
cat "$dir/server.log" >&2
"$here/stop.sh" "$dir"
exit 1
