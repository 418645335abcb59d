#!/bin/sh
# Starts Voltrix from the build folder given as the first argument.
set -eu
BUILD=${1:-build}
if [ ! -x "$BUILD/app/voltrix" ]; then
    echo "The voltrix program itself arrives in a later step; the build and the tests are in place (make test)."
    exit 0
fi
exec "$BUILD/app/voltrix"
