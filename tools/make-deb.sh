#!/bin/sh
# make deb: the Debian package as Debian builds it, `dpkg-buildpackage -us -uc -b` with debian/, from a clean copy
# of the sources in OUT/voltrix, so that nothing of the working tree's own builds gets in. The package, and its
# debug symbols, .buildinfo and .changes, land in OUT (dpkg-buildpackage writes them beside the source tree),
# with the source package.
# Usage: tools/make-deb.sh OUT [JOBS]
set -eu
out=$1
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$out"
mkdir -p "$out/voltrix"
out=$(cd "$out" && pwd)
# The files of the source tree as they are now, committed or not, as a release tarball holds them: what git
# tracks or would track; without git, everything but builds.
cd "$here"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$out/voltrix"
else
    tar --exclude='./build*' --exclude='./obj-*' --exclude=./debian/voltrix --exclude=./debian/.debhelper -cf - . |
        tar -xf - -C "$out/voltrix"
fi

# The compiler cache, when there is one: dh gives the build a HOME of its own, so the cache's folder is named.
# The package must come out as without the cache, so the cache sees the compiler's command as it is: with a base
# folder (CCACHE_BASEDIR, which make sets for the tree's own builds) it would hand the compiler relative paths
# that dpkg-buildflags' -ffile-prefix-map cannot map, and the debug information and the build id would differ;
# and the build's folder counts in what a cached object is found by. VOLTRIX_DEB_CCACHE=no builds without it.
if [ "${VOLTRIX_DEB_CCACHE:-yes}" != no ] && command -v ccache >/dev/null 2>&1; then
    export CCACHE="$(command -v ccache)"
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR CCACHE_BASEDIR=
    unset CCACHE_NOHASHDIR
else
    unset CCACHE
fi

# The source package too (voltrix_<version>.dsc and its tarball), made from the clean copy before the build
# touches it, so that lintian can check the sources as an upload would carry them.
(cd "$out" && dpkg-source -b voltrix)

cd "$out/voltrix"
DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b
