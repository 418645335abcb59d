#!/bin/sh
# Adds an input to the private server in DIR that plays a sine of HZ at half of full scale, and prints the name of
# that input (the source to record from). Usage: tone.sh [--live] DIR NAME HZ
# PulseAudio has a sine source module. PipeWire's pulse server has none: there a null sink named NAME plays the
# tone, fed by a player that is a process group of its own (listed in DIR/tone.pid, ended by stop.sh), and its
# monitor is the input. --live asks for that on PulseAudio too: its sine source hands its audio over in blocks of
# two seconds, where a device (and the monitor) gives it as it is recorded.
# tone.sh --remove DIR NAME takes the input away again, as when a device is unplugged.
set -eu
if [ "$1" = "--remove" ]; then
    export PULSE_SERVER="unix:$2/socket" PULSE_CLIENTCONFIG="$2/client.conf"
    exec pactl unload-module "$(cat "$2/$3.module")"
fi
kind=${VTX_SOUND_SERVER:-pulseaudio}
if [ "$1" = "--live" ]; then
    kind=pipewire
    shift
fi
dir=$1
name=$2
hz=$3
export PULSE_SERVER="unix:$dir/socket" PULSE_CLIENTCONFIG="$dir/client.conf"

case $kind in
pulseaudio)
    pactl load-module module-sine-source source_name="$name" frequency="$hz" rate=44100 > "$dir/$name.module"
    echo "$name"
    ;;
pipewire)
    pactl load-module module-null-sink sink_name="$name" > "$dir/$name.module"
    i=0
    until pactl list short sinks | cut -f2 | grep -qx "$name"; do
        [ $i -lt 100 ] || exit 1
        sleep 0.05
        i=$((i + 1))
    done
    setsid sh -c "sox -q -n -r 44100 -b 16 -c 1 -e signed -t raw - synth 86400 sine $hz vol 0.5 |
        pacat --raw --rate=44100 --channels=1 --format=s16le --latency-msec=200 -d $name --client-name=vtx-tone" \
        </dev/null >>"$dir/server.log" 2>&1 &
    echo $! >> "$dir/tone.pid"
    # A new sink's monitor brings its first audio only after a second or two: the input is there once it does.
    timeout 5 parec --latency-msec=10 -d "$name.monitor" --raw 2>/dev/null | head -c 4096 >/dev/null || true
    echo "$name.monitor"
    ;;
esac
