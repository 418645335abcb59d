#!/bin/sh
# Stops the private server that start.sh started in DIR, if it runs, and waits until it is gone; with "remove"
# (the fixture's cleanup) removes DIR as well. Usage: stop.sh DIR [remove]
set -eu
dir=$1

# A zombie (its starter gone and nobody reaping it) counts as gone.
alive() {
    [ -d "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null
}

if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    if alive "$pid" && grep -q pulseaudio "/proc/$pid/comm" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        i=0
        while alive "$pid" && [ $i -lt 50 ]; do
            sleep 0.1
            i=$((i + 1))
        done
        if alive "$pid"; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$dir/pid"
fi
rm -f "$dir/socket"
# The folder's client.conf keeps clients from starting a server of their own, so it stays while a test that
# restarts the server runs; the fixture's cleanup removes it.
if [ "${2:-}" = remove ]; then
    rm -rf "$dir"
fi
