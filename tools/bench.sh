#!/bin/sh
# Runs every benchmark executable of the build folder given as the first argument, prints its figures, and at
# the end the figures that have a target, together.
#
# The program's own benchmark (bench_app) runs on an X server of its own when Xvfb is installed and no DISPLAY is
# set (a 3840 x 2160 screen, so that a large window fits), once with the frame at 512 x 384, beside xoscope on
# the same input when that is installed, and once at 3600 x 2000: the cost of the large window against the small
# one, the program's and the X server's CPU together, is printed at the end. xoscope gets an X server of its own,
# so that the first one's CPU is the program's alone.
#
# Then the cost at each scale factor, side by side in the same run: the program at factors 1, 1.5 and 2
# (QT_SCALE_FACTOR) on that X server, and as a native Wayland client (QT_QPA_PLATFORM=wayland) of weston headless at
# its scales 1 and 2, at 512 x 384 and 1600 x 1000, each for VTX_BENCH_FACTOR_SECONDS (10 unless told); a table
# gives each case's CPU, the program's and the display server's together, against factor 1 on X11 of the same
# frame, and its wake-ups.
set -eu
BUILD=${1:-build}
OUT=$(mktemp /tmp/voltrix-bench.XXXXXX)
XVFB_PIDS=
WESTON_PIDS=
cleanup() {
    rm -f "$OUT" "$OUT".display* "$OUT".cases
    [ -n "${WL_RUN:-}" ] && rm -rf "$WL_RUN"
    for pid in $XVFB_PIDS $WESTON_PIDS; do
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
awk '/^small: program and display server together:/ { small = $7 }
     /^large: program and display server together:/ { large = $7 }
     END { if (small > 0 && large > 0)
               printf "3600 x 2000 against 512 x 384, program and X server together: %.2f %% against %.2f %% of one core, %.1f times (target: at most 3)\n", large, small, large / small }' "$OUT"

# The cost at each scale factor and on native Wayland (see the top). Each case appends one line to $OUT.cases:
# its name, platform, frame, and bench_app's "case:" figures; "answers:" is the count of the display server's
# answers the program asked for and left behind, where bench_app reports it ("answers left behind: N"), else "-".
APP="$BUILD/bench/app/bench_app"
FACTOR_SECONDS=${VTX_BENCH_FACTOR_SECONDS:-10}
run_case() {
    name=$1
    frame=$2
    shift 2
    out=$(env "$@" "$APP" --frame "$frame" --seconds "$FACTOR_SECONDS" --no-xoscope 2>&1 || true)
    figures=$(printf '%s\n' "$out" | sed -n 's/^case: //p' | tail -n 1)
    answers=$(printf '%s\n' "$out" | sed -n 's/^answers left behind: \([0-9]*\).*/\1/p' | tail -n 1)
    case "$name $figures" in
    Wayland-*" wayland 1"* | X11-*" wayland 0"*) ;;
    *" wayland "*)
        echo "$name $frame: no figures, the program was not a client of the display server asked for"
        return ;;
    esac
    if [ -n "$figures" ]; then
        echo "$name $frame $figures answers ${answers:--}" >>"$OUT.cases"
    else
        echo "$name $frame: no figures ($(printf '%s\n' "$out" | tail -n 1))"
    fi
}
if [ -x "$APP" ] && [ -n "${DISPLAY:-}" ]; then
    echo
    echo "== scale factors and native Wayland ($FACTOR_SECONDS s each)"
    for frame in 512x384 1600x1000; do
        for factor in 1 1.5 2; do
            run_case "X11-factor-$factor" "$frame" QT_SCALE_FACTOR="$factor"
        done
    done
    if command -v weston >/dev/null 2>&1; then
        for scale in 1 2; do
            WL_RUN=$(mktemp -d /tmp/voltrix-bench-wl.XXXXXX)
            chmod 700 "$WL_RUN"
            XDG_RUNTIME_DIR=$WL_RUN weston --backend=headless-backend.so --use-pixman --width=1920 --height=1200 \
                --scale="$scale" --socket=wayland-bench >"$WL_RUN/weston.log" 2>&1 &
            wpid=$!
            WESTON_PIDS="$WESTON_PIDS $wpid"
            i=0
            while [ ! -S "$WL_RUN/wayland-bench" ] && [ $i -lt 100 ]; do
                sleep 0.1
                i=$((i + 1))
            done
            if [ -S "$WL_RUN/wayland-bench" ]; then
                for frame in 512x384 1600x1000; do
                    run_case "Wayland-scale-$scale" "$frame" -u DISPLAY XDG_RUNTIME_DIR="$WL_RUN" \
                        WAYLAND_DISPLAY=wayland-bench QT_QPA_PLATFORM=wayland VTX_BENCH_XSERVER_PID="$wpid"
                done
            else
                echo "weston did not start at scale $scale: $(tail -n 1 "$WL_RUN/weston.log")"
            fi
            kill "$wpid" 2>/dev/null || true
            wait "$wpid" 2>/dev/null || true
            rm -rf "$WL_RUN"
            WL_RUN=
        done
    else
        echo "weston is not installed: no native Wayland cases"
    fi
    if [ -s "$OUT.cases" ]; then
        # Against factor 1 on X11 of the same frame; targets: at most twice that (native Wayland at scale 1 at
        # most 1.5 times), and at most 70 wake-ups a second.
        awk '{ name = $1; frame = $2; program = $4; display = $6; wake = $8; pixel[NR] = $10; answers = $14
               key[NR] = name " " frame; prog[NR] = program; disp[NR] = display; wakes[NR] = wake; ans[NR] = answers
               together[NR] = program + (display > 0 ? display : 0)
               if (name == "X11-factor-1") base[frame] = together[NR]
               fr[NR] = frame; nm[NR] = name }
             END {
               printf "%-26s %6s %9s %9s %9s %7s %8s %6s %8s\n", "case", "pixels", "program", "display", "together",
                      "ratio", "wake-ups", "target", "answers"
               for (i = 1; i <= NR; i++) {
                   limit = nm[i] == "Wayland-scale-1" ? 1.5 : 2
                   ratio = base[fr[i]] > 0 ? together[i] / base[fr[i]] : 0
                   ok = (ratio <= limit && wakes[i] <= 70) ? "met" : "missed"
                   printf "%-26s %6.2f %8.2f%% %8.2f%% %8.2f%% %6.2fx %8.1f %6s %8s\n", key[i], pixel[i], prog[i],
                          disp[i], together[i], ratio, wakes[i], ok, ans[i]
               }
               print "(pixels: the display window'"'"'s device pixels a pel; ratio: program and display server together"
               print " against X11 factor 1 of the same frame, target at most 2,"
               print " at most 1.5 for Wayland scale 1; wake-ups: the program'"'"'s, a second, target at most 70; answers: the"
               print " display server'"'"'s answers asked for and left behind, once the program counts them)"
             }' "$OUT.cases"
    fi
fi
