#!/bin/sh
# The command storm for as long as asked, on PulseAudio and then on PipeWire (STORM_SERVERS picks), against the
# given build. Usage: tools/storm.sh BUILD SECONDS; VTX_STORM_SEED replays a run. Each run's output, its seed
# first, goes to the terminal and to BUILD/storm-SERVER.log.
set -eu
build=$(cd "$1" && pwd)
seconds=$2
dir="$build/tests/storm"
status=0
for server in ${STORM_SERVERS:-pulseaudio pipewire}; do
    # A runtime folder per server: the program's named semaphores live there, so runs side by side stay apart.
    mkdir -p "$dir/run-$server"
    chmod 700 "$dir/run-$server"
    echo "== the storm for $seconds s on $server"
    # The test's own time limits do not stretch with the length; only its watchdogs end a stuck run.
    if ! (cd "$dir" && VTX_STORM_SECONDS="$seconds" VTX_SOUND_SERVER="$server" XDG_RUNTIME_DIR="$dir/run-$server" \
        QT_QPA_PLATFORM=offscreen ./test_storm) 2>&1 | tee "$build/storm-$server.log"; then
        status=1
    fi
    grep -q '^\[  PASSED  \]' "$build/storm-$server.log" || status=1
done
exit $status
