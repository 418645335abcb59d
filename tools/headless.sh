# Sourced by the scripts that run the program without a desktop (run.sh, soak.sh): a virtual X display and a
# private PulseAudio server, both kept in the caller's work folder, and the cleanup that ends them with the
# program. The caller sets HERE (the project folder) and WORK (a fresh folder) first, then calls
# headless_trap with the exit status for Ctrl+C.
XPID=""
APPPID=""

headless_cleanup() {
    # The program first, and waited for, so that it does not see its display go away under it.
    [ -n "$APPPID" ] && kill "$APPPID" 2>/dev/null && wait "$APPPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    [ -f "$WORK/pulse/pid" ] && sh "$HERE/tests/support/pulse/stop.sh" "$WORK/pulse" || true
    rm -rf "$WORK"
}

headless_trap() {
    trap headless_cleanup EXIT
    # shellcheck disable=SC2064
    trap "exit $1" INT TERM
}

# A virtual display on the first free display number, 1024 x 768 or the size given (WIDTHxHEIGHT); exports
# DISPLAY. Fails when none comes up.
start_virtual_display() {
    exec 3>"$WORK/displayfd"
    # A session of its own: Ctrl+C goes to the whole foreground group, and the display must outlive the program.
    setsid Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
    XPID=$!
    exec 3>&-
    i=0
    while [ ! -s "$WORK/displayfd" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    if [ ! -s "$WORK/displayfd" ]; then
        echo "The virtual display did not come up." >&2
        return 1
    fi
    DISPLAY=":$(head -n1 "$WORK/displayfd")"
    export DISPLAY
}

# A private sound server in $WORK/pulse (a null sink, and a 1 kHz tone as the default input); the clients
# started from here on use it and never a server of the machine's own.
start_private_server() {
    sh "$HERE/tests/support/pulse/start.sh" "$WORK/pulse"
    export PULSE_SERVER="unix:$WORK/pulse/socket" PULSE_CLIENTCONFIG="$WORK/pulse/client.conf"
}

# A runtime folder for the program, as a desktop session gives one, when the environment names none.
runtime_folder() {
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir -p "$WORK/run"
        chmod 700 "$WORK/run"
        export XDG_RUNTIME_DIR="$WORK/run"
    fi
}
