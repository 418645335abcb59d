#!/bin/sh
# Runs every benchmark executable of the build folder given as the first argument, prints its figures, and at
# the end the figures that have a target, together.
#
# The program's own benchmark (bench_app) runs on an X server of its own when Xvfb is installed and no DISPLAY is
# set (a 3840 x 2160 screen, so that a large window fits), once with the frame at 512 x 384, beside xoscope on
# the same input when that is installed, and once at 3600 x 2000: the cost of the large window against the small
# one, the program's and the X server's CPU together, is printed at the end. xoscope gets an X server of its own,
# so that the first one's CPU is the program's alone.
set -eu
BUILD=${1:-build}
OUT=$(mktemp /tmp/voltrix-bench.XXXXXX)
XVFB_PIDS=
cleanup() {
    rm -f "$OUT" "$OUT".display*
    for pid in $XVFB_PIDS; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# Starts Xvfb with a screen of $2 and writes its display number to the file $1; fails when it does not come up.
# Xvfb writes the number it chose once it accepts connections.
start_xvfb() {
    Xvfb -displayfd 1 -screen 0 "$2" -nolisten tcp >"$1" 2>/dev/null &
    XVFB_PIDS="$XVFB_PIDS $!"
    LAST_XVFB_PID=$!
    i=0
    while [ ! -s "$1" ] && [ $i -lt 100 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    [ -s "$1" ]
}

if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null 2>&1; then
    if start_xvfb "$OUT.display" 3840x2160x24; then
        DISPLAY=:$(head -n 1 "$OUT.display")
        VTX_BENCH_XSERVER_PID=$LAST_XVFB_PID
        export DISPLAY VTX_BENCH_XSERVER_PID
        if [ -x /usr/bin/xoscope ] && start_xvfb "$OUT.display-xoscope" 1280x1024x24; then
            VTX_BENCH_XOSCOPE_DISPLAY=:$(head -n 1 "$OUT.display-xoscope")
            export VTX_BENCH_XOSCOPE_DISPLAY
        fi
    else
        echo "Xvfb did not start: the program's benchmark runs without an X server."
    fi
fi

found=0
for exe in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
    found=1
    name=$(basename "$exe")
    if [ "$name" = bench_app ]; then
        echo "== $name (frame 512 x 384)"
        "$exe" --frame 512x384 2>&1 | sed 's/^/small: /' | tee -a "$OUT" | sed 's/^small: //'
        if [ -n "${DISPLAY:-}" ]; then
            echo "== $name (frame 3600 x 2000)"
            "$exe" --frame 3600x2000 --no-xoscope 2>&1 | sed 's/^/large: /' | tee -a "$OUT" | sed 's/^large: //'
        fi
    else
        echo "== $name"
        "$exe" 2>&1 | tee -a "$OUT"
    fi
done
if [ "$found" -eq 0 ]; then
    echo "No benchmarks built yet."
    exit 0
fi

echo
echo "== Figures against their targets"
# The band analysis as the benchmark library reports it: the worst of the three inputs (noise fills every band).
awk '/^BM_ComputeBandLevels/ { if ($2 + 0 > worst) { worst = $2 + 0; unit = $3 } }
     END { if (worst > 0) printf "one band analysis (4096 points, transform, logs, bands): %.1f %s at worst (target: under 100 us)\n", worst, unit }' "$OUT"
grep -i 'target' "$OUT" | grep -v '^large: ' | sed 's/^small: //; s/^ *//'
# The large window's cost against the small one's, the X server's work for it included.
awk '/^small: program and X server together:/ { small = $7 }
     /^large: program and X server together:/ { large = $7 }
     END { if (small > 0 && large > 0)
               printf "3600 x 2000 against 512 x 384, program and X server together: %.2f %% against %.2f %% of one core, %.1f times (target: at most 3)\n", large, small, large / small }' "$OUT"
