#!/bin/sh
# The installed package run as a person runs it: `voltrix --version` names the package's upstream version (the
# Debian version without its revision, binNMU or NMU part); `voltrix --bogus` ends with 2 and makes no settings
# folder; then the installed command is started on a virtual display (Xvfb) with a private sound server whose
# input is a 1 kHz tone, until its window shows the input's trace and the About box (F1) shows its text; F3 ends
# it, with its settings saved in ~/.config/voltrix.
# With --root ROOT the package is installed in the chroot ROOT and the program runs there, while the display, the
# sound server and the screenshots run outside it, as a desktop does around a program: the chroot then holds the
# package and its dependencies alone, and the About box's text must match docs/about.png, the picture taken on
# this machine's desktop, so that fonts the package lacks cannot hide behind our tools' (make package-check's bare
# Debian). Without it everything runs here (the autopkgtest, debian/tests/desktop-run), where the test's own
# dependencies bring fonts of their own: the box must then show about as much text as the picture.
# Usage: tools/check-installed.sh [--root ROOT] WORK_FOLDER
set -eu
root=""
if [ "${1:-}" = "--root" ]; then
    root=$2
    shift 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
started=$(date +%s)

say() {
    echo "check-installed [$(($(date +%s) - started)) s]: $*"
}
fail() {
    echo "check-installed: FAILED: $*" >&2
    exit 1
}

# Paths as the program sees them; outside, each lies below ROOT.
if [ -n "$root" ]; then
    pulse=/run/vtx-pulse
    home=/tmp/home
else
    pulse=$work/pulse
    home=$work/home
fi
display_pid=""
program_pid=""
cleanup() {
    set +e
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    [ -n "$display_pid" ] && kill -TERM "$display_pid" 2>/dev/null
    [ -d "$root$pulse" ] && "$here/tests/support/pulse/stop.sh" "$root$pulse" remove
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A command as a user starts it, with a clean environment: in the chroot, or here. It takes the place of the
# shell that calls it (so that a program started in the background has the shell's $!): call it in a subshell.
as_user() {
    if [ -n "$root" ]; then
        exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"
    else
        exec env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"
    fi
}

# The versions agree: the package's upstream version is the program's.
if [ -n "$root" ]; then
    version=$(chroot "$root" dpkg-query -W -f '${Version}' voltrix)
else
    version=$(dpkg-query -W -f '${Version}' voltrix)
fi
upstream=$(echo "$version" | sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/+b[0-9]*$//' -e 's/+nmu[0-9]*$//')
rm -rf "$root$home"
mkdir -m 700 "$root$home"
out=$(as_user voltrix --version) || fail "voltrix --version ended with $?: $out"
[ "$(echo "$out" | head -1)" = "voltrix (Voltrix) $upstream" ] ||
    fail "voltrix --version says '$(echo "$out" | head -1)', the package $version (upstream $upstream)"
echo "$out" | grep -q "GPLv3+" || fail "voltrix --version names no licence: $out"
say "voltrix --version: $(echo "$out" | head -1), of the package $version"
rc=0
(as_user voltrix --bogus) >"$work/bogus.log" 2>&1 || rc=$?
[ "$rc" -eq 2 ] || fail "voltrix --bogus ended with $rc, not 2: $(cat "$work/bogus.log")"
[ ! -e "$root$home/.config" ] || fail "voltrix --bogus made $home/.config"
say "voltrix --bogus: exit code 2, no settings folder made"

# The sound server: the tests' private PulseAudio with a 1 kHz tone as its input.
"$here/tests/support/pulse/start.sh" --fresh "$root$pulse" >"$work/pulse.log" 2>&1 ||
    { cat "$work/pulse.log" >&2; fail "the private sound server did not start"; }
# The display: Xvfb on a free number, which it writes once it listens; the program reaches it through its
# abstract socket, from the chroot too.
rm -f "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
display_pid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=:$(cat "$work/display")
export DISPLAY="$display"

# The installed command, as a user starts it: settings in a home of its own.
(as_user DISPLAY="$display" PULSE_SERVER="unix:$pulse/socket" XDG_RUNTIME_DIR="$home" /usr/bin/voltrix) \
    >"$work/program.log" 2>&1 &
program_pid=$!

# The first of the windows named on standard input that is not inside another window of the same process: a
# client presented directly is a native child of its frame, of the same process, and may be listed first or alone.
top_level() {
    for id in $(cat); do
        parent=$(xwininfo -tree -id "$id" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-fA-F]*\).*/\1/p')
        [ -n "$parent" ] || continue
        if [ "$(wm_pid "$id")" != "$(wm_pid "$parent")" ]; then
            echo "$id"
            return
        fi
    done
}
wm_pid() {
    xprop -id "$1" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p'
}

# A function key pressed on the window: by its keycode in the display's keymap (<FK01> for F1), as a keyboard
# sends it. By its name xdotool finds it on one of the key's levels, and with newer keyboard data (Debian 13 and
# later) on a level it reaches with Alt: the program then gets Alt+F1, which is no F1.
press() {
    code=$(xkbcomp -xkb "$DISPLAY" - 2>/dev/null | sed -n "s/^ *<FK$(printf %02d "${2#F}")> = \([0-9]*\);.*/\1/p" | head -1)
    [ -n "$code" ] || fail "no key $2 in the display's keymap"
    xdotool windowfocus --sync "$1" key --window "$1" "$code"
}

# Whether a window of the program shows; its id.
frame=""
i=0
while [ -z "$frame" ] && [ $i -lt 150 ]; do
    kill -0 "$program_pid" 2>/dev/null || { cat "$work/program.log" >&2; fail "the program ended at its start"; }
    frame=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | top_level || true)
    [ -n "$frame" ] || sleep 0.2
    i=$((i + 1))
done
[ -n "$frame" ] || { cat "$work/program.log" >&2; fail "no window of the program within 30 s"; }
say "its window shows"

# The trace: the yellow pels of the input's 1 kHz tone across the display, in at least 400 columns and over at
# least 60 rows (a flat line, with no input, covers two or three).
trace=""
i=0
while [ $i -lt 30 ]; do
    import -window root "$work/trace.png" 2>/dev/null
    trace=$(convert "$work/trace.png" txt:- | awk -F'[,: ]+' '/#FFFF00/ { c[$1] = 1; r[$2] = 1 }
        END { print length(c), length(r) }')
    # shellcheck disable=SC2086 # the two counts, as two words
    set -- $trace
    [ "$1" -ge 400 ] && [ "$2" -ge 60 ] && break
    sleep 0.5
    i=$((i + 1))
done
# shellcheck disable=SC2086
set -- $trace
[ "$1" -ge 400 ] && [ "$2" -ge 60 ] || fail "no trace of the input: yellow in $1 columns and $2 rows ($work/trace.png)"
say "the trace shows: yellow in $1 columns and $2 rows"

# The text: the About box (F1), whose right panel holds four lines of blue and red text on yellow.
press "$frame" F1
box=""
i=0
while [ -z "$box" ] && [ $i -lt 50 ]; do
    box=$(xdotool search --onlyvisible --name '^About Voltrix$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] || sleep 0.2
    i=$((i + 1))
done
[ -n "$box" ] || fail "F1 opened no About box"
eval "$(xdotool getwindowgeometry --shell "$box")"
sleep 1
import -window root "$work/about-screen.png" 2>/dev/null
convert "$work/about-screen.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/about.png"
panel="150x110+205+15"
# The text's pels alone, white on black: blue (the name) or red (the developers), the frame lines left out.
ink() {
    convert "$1" -strip -crop "$panel" +repage -fx '(b > 0.8 && r < 0.2) || (r > 0.9 && g < 0.8 && b < 0.2)' \
        -define png:color-type=2 "$2"
}
ink "$work/about.png" "$work/about-ink.png"
ink "$here/docs/about.png" "$work/docs-ink.png"
ink_here=$(convert "$work/about-ink.png" -format '%[fx:round(mean * w * h)]' info:)
ink_docs=$(convert "$work/docs-ink.png" -format '%[fx:round(mean * w * h)]' info:)
[ "$ink_docs" -gt 500 ] || fail "docs/about.png shows no text where the About box has it"
if [ -n "$root" ]; then
    # Compared blurred by a pel, so that the glyphs' edges, which the blue text's smoothing draws a shade apart
    # from one run to another, count for little: the same text here gives a handful of pels that differ by half,
    # the text two pels aside some 300, no text at all some 1300.
    convert "$work/about-ink.png" -blur 0x1 -define png:color-type=2 "$work/about-ink-blurred.png"
    convert "$work/docs-ink.png" -blur 0x1 -define png:color-type=2 "$work/docs-ink-blurred.png"
    differ=$(compare -metric AE -fuzz 50% "$work/about-ink-blurred.png" "$work/docs-ink-blurred.png" null: 2>&1 || true)
    say "the About box's text: $ink_here pels of ink (docs/about.png: $ink_docs), $differ pels apart from the picture's"
    [ "${differ%% *}" -le $((ink_docs / 10)) ] ||
        fail "the About box's text is not drawn as on this machine's desktop ($work/about.png, docs/about.png)"
else
    say "the About box's text: $ink_here pels of ink (docs/about.png: $ink_docs)"
    [ "$ink_here" -ge $((ink_docs / 2)) ] && [ "$ink_here" -le $((ink_docs * 2)) ] ||
        fail "the About box shows $ink_here pels of text, the picture $ink_docs ($work/about.png, docs/about.png)"
fi
# Closed as a user closes it: Return on the box (its OK), then F3, which saves the settings and quits.
xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
sleep 0.5
press "$frame" F3 2>/dev/null || true
i=0
while kill -0 "$program_pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on F3"
[ -f "$root$home/.config/voltrix/Voltrix.INI" ] || fail "F3 saved no settings in ~/.config/voltrix"
wait "$program_pid" 2>/dev/null || true
program_pid=""
say "F3 ended it, with its settings in ~/.config/voltrix"
"$here/tests/support/pulse/stop.sh" "$root$pulse" remove
rm -rf "$root$home"
say "passed"
