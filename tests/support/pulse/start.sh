#!/bin/sh
# Starts a private sound server for one test group and returns once it answers: a null sink and a 1 kHz tone at
# half of full scale as the defaults, on the group's own socket DIR/socket. Usage: start.sh [--fresh] DIR
# --fresh forgets what the server stored in earlier runs (WirePlumber restores stream volumes and defaults); a
# restart in the middle of a test keeps it, as a person's session does.
# VTX_SOUND_SERVER picks the server: pulseaudio (the default), or pipewire (PipeWire with WirePlumber and
# pipewire-pulse, as current desktops have it). Runs as root too. Never touches a sound server of the machine's
# own: the server gets its own home and runtime folder, and clients are pointed at its socket with PULSE_SERVER.
# The folder and the socket are left reachable by every user, so that a test may run the program as another user.
set -eu
fresh=false
if [ "$1" = "--fresh" ]; then
    fresh=true
    shift
fi
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
server=${VTX_SOUND_SERVER:-pulseaudio}

"$here/stop.sh" "$dir"
if $fresh; then
    rm -rf "$dir/home"
fi
mkdir -p "$dir/home/.config" "$dir/run"
# The runtime folder is the server's alone, as on a desktop; the socket beside it is for everyone.
chmod 711 "$dir"
chmod 700 "$dir/run"
echo "autospawn = no" > "$dir/client.conf"
chmod 644 "$dir/client.conf"

export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/home/.config"
export PULSE_CLIENTCONFIG="$dir/client.conf"

answers() {
    [ -S "$dir/socket" ] && PULSE_SERVER="unix:$dir/socket" pactl info >/dev/null 2>&1
}

fail() {
    echo "The private sound server ($server) did not come up: $1; its log:" >&2
    cat "$dir/server.log" >&2
    "$here/stop.sh" "$dir"
    exit 1
}

wait_until() {
    i=0
    while [ $i -lt 100 ]; do
        if "$@"; then
            return 0
        fi
        sleep 0.1
        i=$((i + 1))
    done
    return 1
}

case $server in
pulseaudio)
    {
        echo "load-module module-null-sink sink_name=vtx_null"
        echo "set-default-sink vtx_null"
        echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/socket"
    } > "$dir/server.pa"
    # Every descriptor goes to a file, so that ctest does not wait on the server's output.
    DBUS_SESSION_BUS_ADDRESS=disabled: pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --system=no --use-pid-file=no </dev/null >"$dir/server.log" 2>&1 &
    echo $! > "$dir/pid"
    wait_until answers || fail "no answer on $dir/socket"
    ;;
pipewire)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus"
    # The three daemons on a session bus of their own, in a process group of their own that stop.sh ends whole. The
    # bus listens in the runtime folder, not under /tmp, where a bus ended with its group would leave its socket.
    # WirePlumber keeps what it restores (stream volumes, defaults) under HOME, as for a person's session.
    # The graph runs at the tests' 44100 Hz (48000 by default), so that a buffer played is heard sample for sample,
    # and in periods of at least 1024 samples: without real-time scheduling, as on a test machine, the short
    # periods a 10 ms record fragment asks for miss their deadlines now and then and drop a period of audio.
    mkdir -p "$dir/home/.config/pipewire/pipewire-pulse.conf.d" "$dir/home/.config/pipewire/pipewire.conf.d"
    echo "pulse.properties = { server.address = [ \"unix:$dir/socket\" ] }" \
        > "$dir/home/.config/pipewire/pipewire-pulse.conf.d/vtx-socket.conf"
    echo "context.properties = { default.clock.rate = 44100 default.clock.min-quantum = 1024 }" \
        > "$dir/home/.config/pipewire/pipewire.conf.d/vtx-rate.conf"
    # The other two connect to pipewire's own socket at once, and give up when it is not there yet.
    setsid sh -c 'dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" --print-address=3 \
            3>"$XDG_RUNTIME_DIR/bus.address" & i=0
        while [ ! -s "$XDG_RUNTIME_DIR/bus.address" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
        pipewire & i=0
        while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
        wireplumber & pipewire-pulse & wait' \
        </dev/null >"$dir/server.log" 2>&1 &
    echo $! > "$dir/pid"
    wait_until answers || fail "no answer on $dir/socket"
    PULSE_SERVER="unix:$dir/socket" pactl load-module module-null-sink sink_name=vtx_null >/dev/null
    wait_until env PULSE_SERVER="unix:$dir/socket" pactl set-default-sink vtx_null || fail "no sink vtx_null"
    ;;
*)
    echo "VTX_SOUND_SERVER=$server: pulseaudio or pipewire" >&2
    exit 1
    ;;
esac
# The default input: a 1 kHz tone (or VTX_TONE_HZ) at half of full scale.
source=$(sh "$here/tone.sh" "$dir" vtx_sine "${VTX_TONE_HZ:-1000}") || fail "no tone"
export PULSE_SERVER="unix:$dir/socket"
wait_until pactl set-default-source "$source" || fail "no source $source"
