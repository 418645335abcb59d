#!/bin/sh
# make package-check: the package of make deb on a bare Debian, as a person without our build tools gets it.
# A minimal Debian (debootstrap --variant=minbase) from the archive apt uses here, in a chroot; the package
# installed there with apt and without its recommendations, so that its Depends alone must bring what it needs;
# `voltrix --version`; the installed command started on a virtual display with a private sound server until its
# window shows the input's trace and the About box shows its text; then the package purged, with what apt
# installed for it, and nothing of it may be left.
# The display (Xvfb), the sound server and the screenshots run outside the chroot, as a desktop does around a
# program: the chroot holds the package and its dependencies alone, so a dependency that our tools happened to
# bring along (fonts through ImageMagick, say) cannot hide one the package lacks. The program reaches the X server
# through its abstract socket and the sound server through a socket inside the chroot.
# The base system is cached in VTX_PACKAGE_CHECK_CACHE (default /var/cache/voltrix-package-check) as a tarball
# keyed by mirror, release and architecture, and remade after a week; the packages apt downloads are kept there
# too. Root only. Usage: tools/package-check.sh DEB_FOLDER WORK_FOLDER
set -eu
debs=$1
mkdir -p "$2"
work=$(cd "$2" && pwd)  # absolute, as /proc/mounts names the mounts inside it
find "$work" -maxdepth 1 -type f -delete  # an earlier run's logs and pictures
here=$(cd "$(dirname "$0")/.." && pwd)
started=$(date +%s)

say() {
    echo "package-check [$(($(date +%s) - started)) s]: $*"
}
fail() {
    echo "package-check: FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "it makes a chroot, which needs root: run it as root"
deb=$(ls "$debs"/voltrix_*.deb 2>/dev/null || true)
[ -n "$deb" ] && [ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "not exactly one package voltrix_*.deb in $debs"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
version=$(dpkg-deb -f "$deb" Version)

# The archive apt uses here: the first Debian URI of its sources, this system's release and architecture.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" { print $2; exit }')
if [ -z "$mirror" ]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' /etc/apt/sources.list 2>/dev/null)
fi
[ -n "$mirror" ] || fail "no archive in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || fail "no VERSION_CODENAME in /etc/os-release"
arch=$(dpkg --print-architecture)
cache=${VTX_PACKAGE_CHECK_CACHE:-/var/cache/voltrix-package-check}
key=$(echo "$mirror $suite $arch" | sha256sum | cut -c1-12)
base=$cache/minbase-$suite-$arch-$key.tar
mkdir -p "$cache/archives"

root=$work/root
display_pid=""
program_pid=""
cleanup() {
    set +e
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    [ -n "$display_pid" ] && kill -TERM "$display_pid" 2>/dev/null
    [ -d "$root/run/vtx-pulse" ] && "$here/tests/support/pulse/stop.sh" "$root/run/vtx-pulse"
    # Whatever is still mounted inside the chroot is unmounted, deepest first; the tree is removed only when
    # nothing is, so that a mount of the host's can never be removed with it.
    for m in $(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount "$m" || umount -l "$m"
    done
    if awk -v r="$root/" 'index($2, r) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "package-check: $root still has mounts; left as it is" >&2
    else
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The base system: debootstrap's minimal Debian, made once and cached.
if [ -f "$base" ] && [ -z "$(find "$base" -mtime +7)" ]; then
    say "the cached base system $base"
else
    say "making the base system: debootstrap --variant=minbase $suite from $mirror (cached afterwards)"
    rm -rf --one-file-system "$root"
    mkdir -p "$root"
    debootstrap --variant=minbase --arch="$arch" "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap failed (its log: $work/debootstrap.log)"; }
    rm -f "$root"/var/cache/apt/archives/*.deb
    tar -C "$root" -cf "$base.new" . && mv "$base.new" "$base"
    say "cached the base system as $base ($(du -m "$base" | cut -f1) MB)"
    rm -rf --one-file-system "$root"
fi
rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -C "$root" -xf "$base"
say "the base system unpacked"

# apt in the chroot reads the sources apt reads here, with the same proxy settings, and resolves names the same.
rm -f "$root/etc/apt/sources.list"
for sources in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    if [ -f "$sources" ]; then cp "$sources" "$root/etc/apt/sources.list.d/"; fi
done
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
for conf in /etc/apt/apt.conf.d/*; do
    if grep -qi 'proxy' "$conf" 2>/dev/null; then cp "$conf" "$root/etc/apt/apt.conf.d/"; fi
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
cp "$cache"/archives/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true
cp "$deb" "$root/tmp/"

# A command in the chroot, with a clean environment. dpkg there skips its fsync calls: the chroot is thrown
# away, and they take most of the time of installing on a busy disk.
in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}
echo 'force-unsafe-io' >"$root/etc/dpkg/dpkg.cfg.d/package-check-unsafe-io"

# What the bare system holds before the package comes; compared with what it holds after it is gone.
tree() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache -o -path ./var/lib/apt \
        -o -path ./var/log -o -path ./var/lib/dpkg \) -prune -o -print) | sort
}
tree >"$work/before"

say "apt-get update"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update in the chroot"; }
say "apt-get install --no-install-recommends ./$(basename "$deb")"
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >>"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log" >&2; fail "apt-get install of the package in the chroot"; }
cp -n "$root"/var/cache/apt/archives/*.deb "$cache/archives/" 2>/dev/null || true
say "installed, with $(grep -c '^Setting up' "$work/apt.log") packages set up"
in_root dpkg -L voltrix | sort >"$work/files"

out=$(in_root voltrix --version) || fail "voltrix --version ended with $?: $out"
[ "$(echo "$out" | head -1)" = "voltrix (Voltrix) $version" ] || fail "voltrix --version says: $out"
echo "$out" | grep -q "GPLv3+" || fail "voltrix --version names no licence: $out"
say "voltrix --version: $(echo "$out" | head -1)"

# The sound server: the tests' private PulseAudio with a 1 kHz tone as its input, its socket inside the chroot.
"$here/tests/support/pulse/start.sh" --fresh "$root/run/vtx-pulse" >"$work/pulse.log" 2>&1 ||
    { cat "$work/pulse.log" >&2; fail "the private sound server did not start"; }
# The display: Xvfb on a free number, which it writes once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
display_pid=$!
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
display=:$(cat "$work/display")
export DISPLAY="$display"

# The installed command, as a user starts it: settings in a home of its own inside the chroot.
mkdir -m 700 "$root/tmp/home"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home LANG=C.UTF-8 DISPLAY="$display" \
    PULSE_SERVER=unix:/run/vtx-pulse/socket XDG_RUNTIME_DIR=/tmp/home \
    /usr/bin/voltrix >"$work/program.log" 2>&1 &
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

# The text: the About box (F1), whose right panel holds four lines of blue and red text on yellow. Drawn with the
# fonts the package brought, the panel matches the picture of the box in docs/about.png (taken on this machine's
# desktop by the end-to-end tests): without fonts it would be empty, with boxes for glyphs far from it.
xdotool windowfocus --sync "$frame" key --window "$frame" F1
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
# Compared blurred by a pel, so that the glyphs' edges, which the blue text's smoothing draws a shade apart
# from one run to another, count for little: the same text here gives a handful of pels that differ by half,
# the text two pels aside some 300, no text at all some 1300.
convert "$work/about-ink.png" -blur 0x1 -define png:color-type=2 "$work/about-ink-blurred.png"
convert "$work/docs-ink.png" -blur 0x1 -define png:color-type=2 "$work/docs-ink-blurred.png"
differ=$(compare -metric AE -fuzz 50% "$work/about-ink-blurred.png" "$work/docs-ink-blurred.png" null: 2>&1 || true)
say "the About box's text: $ink_here pels of ink (docs/about.png: $ink_docs), $differ pels apart from the picture's"
[ "$ink_docs" -gt 500 ] || fail "docs/about.png shows no text where the About box has it"
[ "${differ%% *}" -le $((ink_docs / 10)) ] ||
    fail "the About box's text is not drawn as on this machine's desktop ($work/about.png, docs/about.png)"
# Closed as a user closes it: Return on the box (its OK), then F3, which saves the settings and quits.
xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
sleep 0.5
xdotool windowfocus --sync "$frame" key --window "$frame" F3 2>/dev/null || true
i=0
while kill -0 "$program_pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.2; i=$((i + 1)); done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on F3"
[ -f "$root/tmp/home/.config/voltrix/Voltrix.INI" ] || fail "F3 saved no settings in ~/.config/voltrix"
wait "$program_pid" 2>/dev/null || true
program_pid=""
say "F3 ended it, with its settings in ~/.config/voltrix"
"$here/tests/support/pulse/stop.sh" "$root/run/vtx-pulse" remove

# Removed, with what apt installed for it alone: nothing of it may be left, and the system is as it was.
say "apt-get purge --autoremove voltrix"
in_root apt-get purge -y -q --autoremove voltrix >>"$work/apt.log" 2>&1 ||
    { tail -30 "$work/apt.log" >&2; fail "apt-get purge of the package in the chroot"; }
status=$(in_root dpkg-query -W -f='${db:Status-Status}' voltrix 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "not-installed" ] || fail "dpkg still knows voltrix as $status"
left=""
while read -r path; do
    [ "$path" != "/." ] && [ -e "$root$path" ] || continue
    [ -d "$root$path" ] && grep -qx ".$path" "$work/before" && continue
    left="$left $path"
done <"$work/files"
[ -z "$left" ] || fail "left after the purge:$left"
tree >"$work/after"
extra=$(comm -13 "$work/before" "$work/after")
[ -z "$(echo "$extra" | grep -i voltrix)" ] || fail "left after the purge: $extra"
[ -z "$extra" ] || say "left by other packages' purge (not ours): $(echo "$extra" | tr '\n' ' ')"
say "passed: installed with apt on a bare $suite, ran, and removed without a trace"
