#!/bin/sh
# Soak run: the program left running headless for a long time in the oscilloscope with the band display, to show
# that it neither leaks memory nor gains threads. Usage: soak.sh [BUILD]; SOAK_SECONDS (default 3600) sets the
# length, SOAK_INTERVAL (default 60) how often a line is printed, SOAK_INPUT=drift gives a tone that glides
# between 100 Hz and 5 kHz instead of the steady 1 kHz (every trace then differs from the last everywhere),
# SOAK_SCALE a scale factor for the toolkit (QT_SCALE_FACTOR, 1.5 or 2), SOAK_GROWTH_KB the memory growth allowed
# (default 2048).
#
# It brings its own virtual display and its own private sound server whose input is a 1 kHz tone (never the
# user's), starts the program in a fresh folder whose Voltrix.INI turns the band display on, and prints the
# program's resident memory (VmRSS) and thread count from /proc every interval. At the end it compares the last
# figures with the first interval's: memory must grow by less than the limit and the thread count must not change.
# Exits 0 when both hold, 1 otherwise (or when the program ended early).
set -eu
BUILD=$(cd "${1:-build}" && pwd)
EXE="$BUILD/app/voltrix"
HERE=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TOTAL=${SOAK_SECONDS:-3600}
INTERVAL=${SOAK_INTERVAL:-60}
GROWTH_LIMIT_KB=${SOAK_GROWTH_KB:-2048}
INPUT=${SOAK_INPUT:-steady}
SCALE=${SOAK_SCALE:-}

if [ ! -x "$EXE" ]; then
    echo "The program has not been built: $EXE is missing." >&2
    exit 1
fi
case "$SECONDS_TOTAL$INTERVAL$GROWTH_LIMIT_KB" in
*[!0-9]*) echo "SOAK_SECONDS, SOAK_INTERVAL and SOAK_GROWTH_KB must be whole numbers." >&2; exit 1 ;;
esac
case "$INPUT" in
steady | drift) ;;
*) echo "SOAK_INPUT must be steady or drift." >&2; exit 1 ;;
esac
case "$SCALE" in
'' | *[!0-9.]* | *.*.*) [ -z "$SCALE" ] || { echo "SOAK_SCALE must be a number such as 1.5 or 2." >&2; exit 1; } ;;
esac
if [ "$INTERVAL" -lt 1 ] || [ "$SECONDS_TOTAL" -lt "$INTERVAL" ]; then
    echo "SOAK_SECONDS must be at least SOAK_INTERVAL, and that at least 1." >&2
    exit 1
fi

WORK=$(mktemp -d /tmp/voltrix-soak.XXXXXX)
. "$HERE/tools/headless.sh"
headless_trap 1
# The screen a person at that scale has: 1024 x 768 pels in device pixels at the factor, so the frame's saved
# place is in its middle as at factor 1.
start_virtual_display "$(awk -v s="${SCALE:-1}" 'BEGIN { printf "%dx%d", 1024 * s + 0.5, 768 * s + 0.5 }')"

# Always a private server: the figures must not depend on what the user's server does meanwhile.
start_private_server
export HOME="$WORK/pulse/home" XDG_CONFIG_HOME="$WORK/pulse/home/.config"
# The drifting input: a sink of its own whose monitor is the default source, fed for the whole run with a tone
# that glides up and down (a minute each way) at half of full scale.
if [ "$INPUT" = drift ]; then
    pactl load-module module-null-sink sink_name=vtx_drift >/dev/null
    pactl set-default-source vtx_drift.monitor
    raw="-t raw -r 44100 -c 1 -b 16 -e signed-integer"
    # shellcheck disable=SC2086
    sox -n $raw "$WORK/up.raw" synth 60 sine 100:5000 vol 0.5
    # shellcheck disable=SC2086
    sox $raw "$WORK/up.raw" $raw "$WORK/glide.raw" reverse
    cat "$WORK/up.raw" >>"$WORK/glide.raw"
    # shellcheck disable=SC2086
    sox $raw "$WORK/glide.raw" $raw - repeat $(((SECONDS_TOTAL + INTERVAL) / 120 + 1)) |
        pacat --device=vtx_drift --rate=44100 --channels=1 --format=s16le --raw 2>/dev/null &
fi
if [ -n "$SCALE" ]; then
    export QT_SCALE_FACTOR="$SCALE"
fi
unset XDG_RUNTIME_DIR
runtime_folder
mkdir -p "$WORK/app"

# The settings record, 132 bytes in the profile's hexadecimal: the first start's 512 x 384 frame in the middle of
# the screen and the control defaults, with the band display (fEqualizer, bytes 116..119) on.
le16() { printf '%02X%02X' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '%02X%02X%02X%02X' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
zeros() { n=0; while [ $n -lt "$1" ]; do printf '00'; n=$((n + 1)); done; }
{
    printf '[VOLTRIX]\nWindowData='
    le32 4235; le32 384; le32 512; le32 192; le32 256; zeros 16   # swp: fl SWP_SHOW|MOVE|SIZE|ACTIVATE|ZORDER
    le16 50; le16 5; zeros 72                                      # volume, frequency position, reserved
    le32 0; le32 1                                                 # line in; band display on
    le16 100; le16 100                                             # sweep delay and step
    printf '313030'; zeros 5                                       # manual frequency "100"
    printf '\n'
} > "$WORK/app/Voltrix.INI"

cd "$WORK/app"
"$EXE" >"$WORK/app/stderr.txt" 2>&1 &
APPPID=$!
cd - >/dev/null

field() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$APPPID/status"; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$APPPID/stat"; }
TICKS=$(getconf CLK_TCK)

if [ "$INPUT" = drift ]; then what="a tone gliding between 100 Hz and 5 kHz"; else what="a 1 kHz input"; fi
echo "Soak: $EXE for $SECONDS_TOTAL s on $DISPLAY${SCALE:+ at scale factor $SCALE},"
echo "the oscilloscope with the band display, $what; a line every $INTERVAL s."
echo "Target: memory grows less than $GROWTH_LIMIT_KB kB from the first line, threads stay constant."
printf '%8s %10s %8s %8s\n' "seconds" "VmRSS kB" "threads" "CPU %"
elapsed=0
first_rss=""
first_threads=""
threads_constant=yes
last_rss=0
last_threads=0
ticks0=$(cpu_ticks)
ticks_prev=$ticks0
while [ "$elapsed" -lt "$SECONDS_TOTAL" ]; do
    sleep "$INTERVAL"
    elapsed=$((elapsed + INTERVAL))
    if ! kill -0 "$APPPID" 2>/dev/null || grep -q '^State:[[:space:]]*Z' "/proc/$APPPID/status" 2>/dev/null; then
        echo "The program ended after about $elapsed s; its output:" >&2
        cat "$WORK/app/stderr.txt" >&2
        APPPID=""
        exit 1
    fi
    last_rss=$(field VmRSS)
    last_threads=$(field Threads)
    ticks=$(cpu_ticks)
    cpu=$(awk -v d=$((ticks - ticks_prev)) -v t="$TICKS" -v s="$INTERVAL" 'BEGIN { printf "%.2f", 100 * d / t / s }')
    ticks_prev=$ticks
    printf '%8d %10d %8d %8s\n' "$elapsed" "$last_rss" "$last_threads" "$cpu"
    if [ -z "$first_rss" ]; then
        first_rss=$last_rss
        first_threads=$last_threads
        import -window root "$BUILD/soak-start.png" 2>/dev/null || true
    elif [ "$last_threads" -ne "$first_threads" ]; then
        threads_constant=no
    fi
done
import -window root "$BUILD/soak-end.png" 2>/dev/null || true

growth=$((last_rss - first_rss))
cpu=$(awk -v d=$((ticks_prev - ticks0)) -v t="$TICKS" -v s="$elapsed" 'BEGIN { printf "%.2f", 100 * d / t / s }')
echo "Memory: $first_rss kB after the first $INTERVAL s, $last_rss kB at the end: growth $growth kB (target under $GROWTH_LIMIT_KB kB)."
echo "Threads: $first_threads after the first $INTERVAL s, $last_threads at the end: constant: $threads_constant."
echo "CPU: $cpu % of one core on average. Screenshots: $BUILD/soak-start.png, $BUILD/soak-end.png"
if [ "$growth" -lt "$GROWTH_LIMIT_KB" ] && [ "$threads_constant" = yes ]; then
    echo "Soak passed."
    exit 0
fi
echo "Soak FAILED."
exit 1
