#!/bin/sh
# make package-check: the package where people build and install it. Root only.
#
# 1. The package of make deb on a bare Debian, as a person without our build tools gets it: a minimal Debian
#    (debootstrap --variant=minbase) of this system's release from the archive apt uses here, in a chroot; the
#    package installed there with apt and without its recommendations, so that its Depends alone must bring what
#    it needs; run as a person runs it (tools/check-installed.sh --root: its version, a wrong option, the window
#    with the input's trace and the About box's text on a virtual display with a private sound server, F3); then
#    purged, with what apt installed for it, and nothing of it may be left.
# 2. The source package of make deb built as Debian's build daemons build it, in a build chroot (debootstrap
#    --variant=buildd) of each suite of VTX_PACKAGE_CHECK_SUITES (default: bookworm, trixie as today's stable, sid
#    as unstable): `apt-get build-dep`, then `dpkg-buildpackage -us -uc -b`, whose dh_auto_test runs the tests
#    that need no display and no sound server; then the autopkgtest (debian/tests) against the package installed
#    there. On this system's own release a Debian revision, a binNMU and an NMU on top of debian/changelog must
#    build (without the tests: DEB_BUILD_OPTIONS=nocheck), and the package must come out byte for byte as make deb
#    made it here when the chroot's tools are this system's. On sid, lintian --pedantic of sid's own, on the build and the source
#    package, must show no error and no warning.
#    Unstable can be broken for days by its own transitions: a suite whose chroot cannot be made or whose build
#    dependencies cannot be installed is reported and passed over; only a failure of our build or our tests fails.
#
# Before them, the package is built here once more, without the compiler cache and in another folder: it must be
# the very package make deb made with the cache.
#
# Each base system is cached in VTX_PACKAGE_CHECK_CACHE (default /var/cache/voltrix-package-check, outside the
# clone, so that every clone and CI's clean clone on this machine find it) as a tarball keyed by mirror, suite,
# variant and architecture, and remade after a week; the packages apt downloads are kept there too, a folder per
# suite. Usage: tools/package-check.sh DEB_FOLDER WORK_FOLDER
set -eu
debs=$1
mkdir -p "$2"
work=$(cd "$2" && pwd)  # absolute, as /proc/mounts names the mounts inside it
find "$work" -maxdepth 1 -type f -delete  # an earlier run's logs and pictures
here=$(cd "$(dirname "$0")/.." && pwd)
started=$(date +%s)
suites=${VTX_PACKAGE_CHECK_SUITES:-bookworm trixie sid}
jobs=${VTX_PACKAGE_CHECK_JOBS:-$(nproc)}

say() {
    echo "package-check [$(($(date +%s) - started)) s]: $*"
}
fail() {
    echo "package-check: FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "it makes chroots, which needs root: run it as root"
deb=$(ls "$debs"/voltrix_*.deb 2>/dev/null || true)
[ -n "$deb" ] && [ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "not exactly one package voltrix_*.deb in $debs"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")
debs=$(dirname "$deb")
dsc=$(ls "$debs"/voltrix_*.dsc 2>/dev/null | head -1)
[ -n "$dsc" ] || fail "no source package voltrix_*.dsc in $debs"

# The archive apt uses here: the first Debian URI of its sources, this system's release and architecture.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '$1 == "URIs:" { print $2; exit }')
if [ -z "$mirror" ]; then
    mirror=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' /etc/apt/sources.list 2>/dev/null)
fi
[ -n "$mirror" ] || fail "no archive in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
own_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$own_suite" ] || fail "no VERSION_CODENAME in /etc/os-release"
arch=$(dpkg --print-architecture)
cache=${VTX_PACKAGE_CHECK_CACHE:-/var/cache/voltrix-package-check}
mkdir -p "$cache"
# Packages a month out of use are dropped from the download caches.
find "$cache" -path '*/archives*' -name '*.deb' -atime +30 -delete 2>/dev/null || true

# Every chroot of this run lies below $work/roots. Whatever is still mounted inside one is unmounted, deepest
# first; a tree is removed only when nothing is, so that a mount of the host's can never be removed with it.
roots=$work/roots
unmount_all() {
    for m in $(awk -v r="$1/" 'index($2, r) == 1 { print $2 }' /proc/mounts | sort -r); do
        umount "$m" || umount -l "$m"
    done
}
remove_root() {
    unmount_all "$1"
    if awk -v r="$1/" 'index($2, r) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        echo "package-check: $1 still has mounts; left as it is" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}
cleanup() {
    set +e
    [ -d "$roots" ] && remove_root "$roots"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A command in a chroot, with a clean environment.
in_root() {
    r=$1
    shift
    chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

# Makes the chroot ROOT of SUITE (debootstrap's VARIANT) from the cached base, made first when missing or a week
# old; apt there reads SUITE from the archive apt uses here, with the same proxy settings and names, and finds the
# packages it downloaded before. Logs into LOG; returns non-zero when debootstrap fails.
make_root() {
    r=$1 r_suite=$2 variant=$3 r_log=$4
    key=$(echo "$mirror $r_suite $variant $arch" | sha256sum | cut -c1-12)
    base=$cache/$variant-$r_suite-$arch-$key.tar
    remove_root "$r" || return 1
    if [ -f "$base" ] && [ -z "$(find "$base" -mtime +7)" ]; then
        say "$r_suite: the cached base system $base"
    else
        say "$r_suite: making the base system: debootstrap --variant=$variant $r_suite from $mirror (cached afterwards)"
        mkdir -p "$r"
        if ! debootstrap --variant="$variant" --arch="$arch" "$r_suite" "$r" "$mirror" >"$r_log" 2>&1; then
            tail -20 "$r_log" >&2
            return 1
        fi
        rm -f "$r"/var/cache/apt/archives/*.deb
        tar -C "$r" -cf "$base.new.$$" . && mv "$base.new.$$" "$base"
        say "$r_suite: cached the base system as $base ($(du -m "$base" | cut -f1) MB)"
        remove_root "$r" || return 1
    fi
    mkdir -p "$r"
    tar -C "$r" -xf "$base"
    rm -f "$r/etc/apt/sources.list" "$r"/etc/apt/sources.list.d/*
    if [ "$r_suite" = "$own_suite" ]; then
        # This release as apt reads it here, updates and security fixes too.
        for sources in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
            if [ -f "$sources" ]; then cp "$sources" "$r/etc/apt/sources.list.d/"; fi
        done
        [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$r/etc/apt/sources.list"
    else
        echo "deb $mirror $r_suite main" >"$r/etc/apt/sources.list"
    fi
    for conf in /etc/apt/apt.conf.d/*; do
        if grep -qi 'proxy' "$conf" 2>/dev/null; then cp "$conf" "$r/etc/apt/apt.conf.d/"; fi
    done
    # sid's release file carries a validity date that this archive lets pass.
    echo 'Acquire::Check-Valid-Until "false";' >"$r/etc/apt/apt.conf.d/90package-check"
    # dpkg there skips its fsync calls: the chroot is thrown away, and they take most of the time of installing.
    echo 'force-unsafe-io' >"$r/etc/dpkg/dpkg.cfg.d/package-check-unsafe-io"
    cp -L /etc/resolv.conf "$r/etc/resolv.conf"
    mount -t proc proc "$r/proc"
    # The downloads of earlier runs, as links where the cache lies on the same disk.
    mkdir -p "$cache/archives-$r_suite"
    cp -l "$cache/archives-$r_suite"/*.deb "$r/var/cache/apt/archives/" 2>/dev/null ||
        cp "$cache/archives-$r_suite"/*.deb "$r/var/cache/apt/archives/" 2>/dev/null || true
}
# Keeps what apt downloaded into ROOT for the next run.
keep_downloads() {
    cp -n -l "$1"/var/cache/apt/archives/*.deb "$cache/archives-$2/" 2>/dev/null ||
        cp -n "$1"/var/cache/apt/archives/*.deb "$cache/archives-$2/" 2>/dev/null || true
}

# 1. The package on a bare Debian of this release.
bare() {
    root=$roots/bare
    make_root "$root" "$own_suite" minbase "$work/debootstrap-bare.log" ||
        fail "debootstrap of $own_suite failed (its log: $work/debootstrap-bare.log)"
    say "bare $own_suite: the base system unpacked"
    cp "$deb" "$root/tmp/"
    # What the bare system holds before the package comes; compared with what it holds after it is gone.
    tree() {
        (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp -o -path ./var/cache -o -path ./var/lib/apt \
            -o -path ./var/log -o -path ./var/lib/dpkg \) -prune -o -print) | sort
    }
    tree >"$work/before"
    say "bare $own_suite: apt-get update"
    in_root "$root" apt-get update -qq >"$work/apt-bare.log" 2>&1 ||
        { cat "$work/apt-bare.log" >&2; fail "apt-get update in the chroot"; }
    say "bare $own_suite: apt-get install --no-install-recommends ./$(basename "$deb")"
    in_root "$root" apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >>"$work/apt-bare.log" 2>&1 ||
        { tail -30 "$work/apt-bare.log" >&2; fail "apt-get install of the package in the chroot"; }
    keep_downloads "$root" "$own_suite"
    say "bare $own_suite: installed, with $(grep -c '^Setting up' "$work/apt-bare.log") packages set up"
    in_root "$root" dpkg -L voltrix | sort >"$work/files"

    "$here/tools/check-installed.sh" --root "$root" "$work/bare-run" || fail "the installed package on a bare $own_suite"

    # Removed, with what apt installed for it alone: nothing of it may be left, and the system is as it was.
    say "bare $own_suite: apt-get purge --autoremove voltrix"
    in_root "$root" apt-get purge -y -q --autoremove voltrix >>"$work/apt-bare.log" 2>&1 ||
        { tail -30 "$work/apt-bare.log" >&2; fail "apt-get purge of the package in the chroot"; }
    status=$(in_root "$root" dpkg-query -W -f='${db:Status-Status}' voltrix 2>/dev/null || true)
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
    say "bare $own_suite: passed: installed with apt, ran, and removed without a trace"
    remove_root "$root"
}

# A changelog entry on top of SOURCE/debian/changelog for VERSION, dated as the entry below it, so that the
# build stays reproducible: a Debian revision, a binNMU (binary-only) or an NMU.
add_entry() {
    src=$1 version=$2 kind=$3
    date=$(cd "$src" && dpkg-parsechangelog -SDate)
    case $kind in
        binnmu) options="urgency=low, binary-only=yes" text="Binary-only non-maintainer upload for $arch; no source changes." ;;
        nmu) options="urgency=medium" text="Non-maintainer upload." ;;
        *) options="urgency=medium" text="Packaged with a Debian revision." ;;
    esac
    {
        printf 'voltrix (%s) unstable; %s\n\n  * %s\n\n -- Package Check <package-check@example.org>  %s\n\n' \
            "$version" "$options" "$text" "$date"
        cat "$src/debian/changelog"
    } >"$src/debian/changelog.new"
    mv "$src/debian/changelog.new" "$src/debian/changelog"
}

# 2. The source package built in a build chroot of SUITE, its tests, and what only that suite checks. Returns 2
# when the suite is passed over, 1 on a failure of ours.
build_in() {
    suite=$1
    root=$roots/build-$suite
    log=$work/build-$suite.log
    : >"$log"
    t0=$(date +%s)
    if ! make_root "$root" "$suite" buildd "$work/debootstrap-$suite.log"; then
        echo "debootstrap of $suite failed (its log: $work/debootstrap-$suite.log)" >"$work/passed-over-$suite"
        return 2
    fi
    mkdir -p "$root/build"
    cp "$dsc" "$debs"/voltrix_*.tar.* "$root/build/"
    in_root "$root" sh -c "cd /build && dpkg-source -x $(basename "$dsc") voltrix" >>"$log" 2>&1 ||
        { echo "dpkg-source -x failed; see $log" >&2; return 1; }
    say "$suite: apt-get build-dep"
    if ! { in_root "$root" apt-get update -q && in_root "$root" apt-get build-dep -y -q --no-install-recommends /build/voltrix; } >>"$log" 2>&1; then
        tail -20 "$log" >&2
        echo "its build dependencies cannot be installed (the log: $log)" >"$work/passed-over-$suite"
        keep_downloads "$root" "$suite"
        return 2
    fi
    keep_downloads "$root" "$suite"
    t1=$(date +%s)
    say "$suite: dpkg-buildpackage -us -uc -b, with its tests"
    if ! in_root "$root" sh -c "cd /build/voltrix && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b" >>"$log" 2>&1; then
        tail -60 "$log" >&2
        echo "package-check: the build on $suite failed (its log: $log)" >&2
        return 1
    fi
    tests=$(grep -o '[0-9]*% tests passed.*' "$log" | tail -1)
    [ -n "$tests" ] || { echo "package-check: no tests ran in the build on $suite (its log: $log)" >&2; return 1; }
    t2=$(date +%s)
    say "$suite: built in $((t2 - t1)) s; dh_auto_test: $tests"
    mkdir -p "$work/debs-$suite"
    cp "$root"/build/*.deb "$root"/build/*.changes "$root"/build/*.buildinfo "$work/debs-$suite/"

    # The autopkgtest, against the package installed there, by Debian's own runner.
    say "$suite: autopkgtest"
    if ! { in_root "$root" apt-get install -y -q --no-install-recommends autopkgtest &&
        keep_downloads "$root" "$suite"; } >>"$log" 2>&1; then
        tail -20 "$log" >&2
        echo "autopkgtest cannot be installed (the log: $log)" >"$work/passed-over-$suite"
        return 2
    fi
    if ! in_root "$root" sh -c "cd /build && autopkgtest --output-dir /build/autopkgtest \
            /build/voltrix_*_$arch.deb /build/voltrix -- null" >>"$log" 2>&1; then
        tail -40 "$log" >&2
        cp -r "$root/build/autopkgtest" "$work/autopkgtest-$suite" 2>/dev/null || true
        echo "package-check: the autopkgtest on $suite failed (its log: $log, $work/autopkgtest-$suite)" >&2
        return 1
    fi
    keep_downloads "$root" "$suite"
    t3=$(date +%s)
    say "$suite: autopkgtest passed in $((t3 - t2)) s"

    if [ "$suite" = "$own_suite" ]; then
        same_as_make_deb "$suite" || return 1
        variants "$root" || return 1
    fi
    if [ "$suite" = sid ]; then
        lint "$root" || return $?
    fi
    remove_root "$root"
    echo "$suite: $((t1 - t0)) s to set up, $((t2 - t1)) s to build and test, $(($(date +%s) - t2)) s to run and check" \
        >>"$work/timings"
    return 0
}

# The packages built in the chroot (no compiler cache, another folder) are those make deb made here with the
# cache, when the two builds had the same tools (the .buildinfo files list them): a system that lags behind its
# archive's updates builds with other tools, and that comparison is then left to the one without the cache.
same_as_make_deb() {
    suite=$1
    tools() {
        sed -n '/^Installed-Build-Depends:/,/^[A-Z]/p' "$1" | grep '^ ' | sort
    }
    if [ "$(tools "$work/debs-$suite"/voltrix_*.buildinfo)" != "$(tools "$debs"/voltrix_*_"$arch".buildinfo)" ]; then
        say "$suite: the build chroot's tools differ from this system's, so its package may differ from make deb's:" \
            "$(diff "$(ls "$debs"/voltrix_*_"$arch".buildinfo)" "$(ls "$work/debs-$suite"/voltrix_*.buildinfo)" |
                grep -c '^>  ') packages of other versions"
        return 0
    fi
    for built in "$work/debs-$suite"/*.deb; do
        name=$(basename "$built")
        cmp -s "$built" "$debs/$name" ||
            { echo "package-check: $name differs between make deb (compiler cache) and the $suite chroot" >&2; return 1; }
    done
    say "$suite: the packages are byte for byte those of make deb, with the compiler cache here: $(cd "$debs" && ls *.deb | tr '\n' ' ')"
}

# A Debian revision, a binNMU and an NMU on top of debian/changelog build, without the tests; the package's
# version is the entry's, its changelog begins with it, and the program's version is the upstream one.
variants() {
    root=$1
    for v in "1.0-1 revision" "1.0+b1 binnmu" "1.0+nmu1 nmu"; do
        # shellcheck disable=SC2086 # the version and the kind, as two words
        set -- $v
        upstream=$(sed -n 's/^project(Voltrix VERSION \([^ ]*\) .*/\1/p' "$here/CMakeLists.txt")
        version=$(echo "$1" | sed "s/^1\.0/$upstream/")
        src=$root/build/$2/voltrix
        rm -rf "$root/build/$2"
        mkdir -p "$root/build/$2"
        in_root "$root" dpkg-source -x "/build/$(basename "$dsc")" "/build/$2/voltrix" >"$work/build-$2.log" 2>&1 ||
            { cat "$work/build-$2.log" >&2; return 1; }
        add_entry "$src" "$version" "$2"
        if ! in_root "$root" sh -c "cd /build/$2/voltrix && DEB_BUILD_OPTIONS='nocheck parallel=$jobs' dpkg-buildpackage -us -uc -b" \
            >>"$work/build-$2.log" 2>&1; then
            tail -30 "$work/build-$2.log" >&2
            echo "package-check: a $2 ($version) does not build (its log: $work/build-$2.log)" >&2
            return 1
        fi
        grep -q 'tests passed' "$work/build-$2.log" &&
            { echo "package-check: DEB_BUILD_OPTIONS=nocheck ran the tests anyway ($work/build-$2.log)" >&2; return 1; }
        built=$(ls "$root/build/$2"/voltrix_"$version"_"$arch".deb 2>/dev/null) ||
            { echo "package-check: a $2 built no voltrix_${version}_$arch.deb" >&2; return 1; }
        rm -rf "$work/$2" && mkdir -p "$work/$2"
        dpkg-deb -x "$built" "$work/$2"
        top=$(gzip -dc "$work/$2"/usr/share/doc/voltrix/changelog*.gz | head -1)
        case $top in "voltrix ($version) "*) ;; *)
            echo "package-check: the $2's changelog begins with '$top'" >&2; return 1 ;; esac
        said=$("$work/$2/usr/libexec/voltrix" --version | head -1)
        [ "$said" = "voltrix (Voltrix) $upstream" ] ||
            { echo "package-check: the $2's program says '$said', not version $upstream" >&2; return 1; }
        say "$own_suite: a $2 builds: $(basename "$built") ($(ls "$work/$2"/usr/share/doc/voltrix | tr '\n' ' '))"
        rm -rf "$root/build/$2"
    done
}

# sid's lintian on the build and the source package: notes are printed, an error or a warning fails.
lint() {
    root=$1
    if ! in_root "$root" apt-get install -y -q --no-install-recommends lintian >>"$work/lintian-sid.log" 2>&1; then
        tail -20 "$work/lintian-sid.log" >&2
        echo "lintian cannot be installed (the log: $work/lintian-sid.log)" >"$work/passed-over-sid"
        keep_downloads "$root" sid
        return 2
    fi
    keep_downloads "$root" sid
    cp "$dsc" "$debs"/voltrix_*.tar.* "$root/build/" 2>/dev/null || true
    in_root "$root" sh -c "cd /build && lintian --pedantic --display-info --tag-display-limit 0 \
        voltrix_*_$arch.changes $(basename "$dsc")" >"$work/lintian-sid.txt" 2>&1 || true
    say "sid: lintian $(in_root "$root" lintian --version | cut -d' ' -f2) --pedantic:"
    sed 's/^/    /' "$work/lintian-sid.txt"
    if grep -q '^[EW]: ' "$work/lintian-sid.txt"; then
        echo "package-check: sid's lintian reports errors or warnings ($work/lintian-sid.txt)" >&2
        return 1
    fi
}

: >"$work/timings"
t=$(date +%s)
bare
echo "bare $own_suite: $(($(date +%s) - t)) s to install, run and purge" >>"$work/timings"

# The package without the compiler cache, here, in another folder and without its tests (which change nothing in
# it): byte for byte make deb's, which had the cache.
t=$(date +%s)
say "make deb once more without the compiler cache, in $work/deb-without-cache"
VOLTRIX_DEB_CCACHE=no DEB_BUILD_OPTIONS=nocheck "$here/tools/make-deb.sh" "$work/deb-without-cache" "$jobs" \
    >"$work/deb-without-cache.log" 2>&1 || { tail -30 "$work/deb-without-cache.log" >&2; fail "the build without the cache"; }
grep -q ccache "$work/deb-without-cache.log" && fail "the build without the cache used it ($work/deb-without-cache.log)"
for built in "$debs"/*.deb; do
    cmp "$built" "$work/deb-without-cache/$(basename "$built")" ||
        fail "$(basename "$built") differs between builds with and without the compiler cache ($debs, $work/deb-without-cache)"
done
say "the packages are the same without the compiler cache: $(cd "$debs" && ls -- *.deb | tr '\n' ' ')"
echo "without the compiler cache: $(($(date +%s) - t)) s to build and compare" >>"$work/timings"
failed=""
for suite in $suites; do
    rc=0
    build_in "$suite" || rc=$?
    case $rc in
        0) say "$suite: passed" ;;
        2) say "$suite: PASSED OVER: $(cat "$work/passed-over-$suite")" ;;
        *) failed="$failed $suite" ;;
    esac
    remove_root "$roots/build-$suite" || true
done
say "times:"
sed 's/^/    /' "$work/timings"
[ -z "$failed" ] || fail "the package's build or tests on:$failed"
say "passed"
