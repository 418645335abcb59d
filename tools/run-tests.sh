#!/bin/sh
# Runs ctest in a build folder and checks afterwards that the run left nothing behind. Usage:
#   tools/run-tests.sh BUILD [ctest arguments...]
# The tests' scratch folders lie under BUILD/test-tmp (TMPDIR points there too, and XDG_RUNTIME_DIR at a private
# folder beside it, so nothing of the toolkit's or the program's lands in /tmp or in the user's session); a failed
# test's files are kept under BUILD/test-artifacts. The few names the tests must make directly in /tmp (Unix
# sockets want short paths) carry the build's token: /tmp/vtx-TOKEN-*. After the run BUILD/test-tmp must be empty
# and no /tmp/vtx-TOKEN-* may remain; anything else that turned up in /tmp under a name of ours is listed, but
# does not fail the run, since other test runs on the machine may have made it. So are new D-Bus sockets
# (/tmp/dbus-*) that no bus listens on any more, which a bus ended before it removed its socket leaves: the rig's
# buses listen elsewhere (tests/e2e/SessionBus.h). In CI, where no other run shares /tmp, they fail the run.
set -eu
BUILD=$(cd "$1" && pwd)
shift
token=$(cat "$BUILD/test-token")
scratch="$BUILD/test-tmp"
runtime="$BUILD/test-runtime"

rm -rf "$scratch" "$runtime" "$BUILD/test-artifacts"
mkdir -p "$scratch" "$runtime"
chmod 700 "$runtime"
ls -A /tmp > "$BUILD/tmp-before.txt"

rc=0
(cd "$BUILD" && TMPDIR="$scratch" XDG_RUNTIME_DIR="$runtime" ctest "$@") || rc=$?
rm -rf "$runtime"

left=$(cd "$scratch" && ls -A)
ours=$(ls -d /tmp/vtx-"$token"-* 2>/dev/null || true)
if [ -n "$left" ] || [ -n "$ours" ]; then
    echo "The test run left these behind:" >&2
    for name in $left; do echo "  $scratch/$name" >&2; done
    for name in $ours; do echo "  $name" >&2; done
    rc=1
fi
others=$(ls -A /tmp | grep -E '^(voltrix-|vtx-|core_test_|prf_test_|msg_test_|msg_lookup_|runtime-).*|\.png$' \
    | grep -vxF -f "$BUILD/tmp-before.txt" || true)
if [ -n "$others" ]; then
    echo "New in /tmp during the run, under names like ours but not this build's (another run's?):" >&2
    for name in $others; do echo "  /tmp/$name" >&2; done
fi
buses=$(ls -A /tmp | grep -E '^dbus-' | grep -vxF -f "$BUILD/tmp-before.txt" || true)
stale=""
for name in $buses; do
    if ! awk -v p="/tmp/$name" '$NF == p { found = 1 } END { exit !found }' /proc/net/unix; then
        stale="$stale $name"
    fi
done
if [ -n "$stale" ]; then
    echo "New in /tmp during the run, D-Bus sockets that no bus listens on:" >&2
    for name in $stale; do echo "  /tmp/$name" >&2; done
    if [ "${CI:-}" = true ]; then
        rc=1
    fi
fi
rm -f "$BUILD/tmp-before.txt"
[ -d "$BUILD/test-artifacts" ] && echo "The files of the failed tests are kept in $BUILD/test-artifacts" >&2
exit $rc
