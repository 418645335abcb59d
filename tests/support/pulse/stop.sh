#!/bin/sh
# Stops the private server that start.sh started in DIR, if it runs, and waits until it is gone; with "remove"
# (the fixture's cleanup) removes DIR as well. Usage: stop.sh DIR [remove]
set -eu
dir=$1

# A zombie (its starter gone and nobody reaping it) counts as gone.
alive() {
    [ -d "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

# Whether any process of group $1 is left, zombies aside (the name in /proc/PID/stat may hold spaces).
# cat reads on past a process that ends during the scan.
group_alive() {
    cat /proc/[0-9]*/stat 2>/dev/null |
        awk -v g="$1" '{ sub(/^.*\) /, ""); if ($3 == g && $1 != "Z") found = 1 } END { exit !found }'
}

# Ends what start.sh started: PulseAudio is one process; PipeWire's daemons and the tone's player each run in a
# process group of their own, led by the recorded process.
end() {
    test=$1
    target=$2
    kill -TERM "$target" 2>/dev/null || true
    i=0
    while $test "${target#-}" && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if $test "${target#-}"; then
        kill -KILL "$target" 2>/dev/null || true
    fi
}

for file in tone.pid pid; do
    if [ -f "$dir/$file" ]; then
        for pid in $(cat "$dir/$file"); do
            case $(cat "/proc/$pid/comm" 2>/dev/null) in
            pulseaudio) ! alive "$pid" || end alive "$pid" ;;
            *) ! group_alive "$pid" || end group_alive "-$pid" ;;
            esac
        done
        rm -f "$dir/$file"
    fi
done
# A server that was killed leaves its sockets behind. PipeWire's own would make the next start.sh think the new
# pipewire already listens, and start WirePlumber and pipewire-pulse too early to connect; its bus's would keep
# the next bus from listening there.
rm -f "$dir/socket" "$dir/run/pipewire-0" "$dir/run/pipewire-0-manager" "$dir/run/bus" "$dir/run/bus.address"
# The folder's client.conf keeps clients from starting a server of their own, so it stays while a test that
# restarts the server runs; the fixture's cleanup removes it.
if [ "${2:-}" = remove ]; then
    rm -rf "$dir"
fi
