#!/bin/sh
# Adds an input to the private server in DIR that plays a sine of HZ at half of full scale, and prints the name of
# that input (the source to record from). Usage: tone.sh DIR NAME HZ
# PulseAudio has a sine source module. PipeWire's pulse server has none: there a null sink named NAME plays the
# tone, fed by a player that is a process group of its own (listed in DIR/tone.pid, ended by stop.sh), and its
# monitor is the input.
set -eu
dir=$1
name=$2
hz=$3
export PULSE_SERVER="unix:$dir/socket" PULSE_CLIENTCONFIG="$dir/client.conf"

case ${VTX_SOUND_SERVER:-pulseaudio} in
pulseaudio)
    pactl load-module module-sine-source source_name="$name" frequency="$hz" rate=44100 >/dev/null
    echo "$name"
    ;;
pipewire)
    pactl load-module module-null-sink sink_name="$name" >/dev/null
    i=0
    until pactl list short sinks | cut -f2 | grep -qx "$name"; do
        [ $i -lt 100 ] || exit 1
        sleep 0.05
        i=$((i + 1))
    done
    setsid sh -c "sox -q -n -r 44100 -b 16 -c 1 -e signed -t raw - synth 86400 sine $hz vol 0.5 |
        pacat --raw --rate=44100 --channels=1 --format=s16le -d $name --client-name=vtx-tone" \
        </dev/null >>"$dir/server.log" 2>&1 &
    echo $! >> "$dir/tone.pid"
    echo "$name.monitor"
    ;;
esac
