#!/bin/sh
# Runs a command as an ordinary user (nobody, uid 65534) when the suite runs as root, as CI does; elsewhere it
# reports the test as skipped (exit 77), since only root can become another user.
# Usage: asuser.sh [--nice-limit N] COMMAND...   (N: the RLIMIT_NICE the user gets, 0 by default, as most have)
set -eu
limit=0
if [ "${1:-}" = "--nice-limit" ]; then
    limit=$2
    shift 2
fi
if [ "$(id -u)" != 0 ]; then
    echo "not root: the ordinary-user run is left out"
    exit 77
fi
if ! prlimit --nice="$limit:$limit" -- true 2>/dev/null; then
    echo "this host does not let root raise RLIMIT_NICE to $limit (no CAP_SYS_RESOURCE): left out"
    exit 77
fi
exec prlimit --nice="$limit:$limit" -- setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
