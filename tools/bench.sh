#!/bin/sh
# Runs every benchmark executable of the build folder given as the first argument and prints its figures.
set -eu
BUILD=${1:-build}
found=0
for exe in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
    found=1
    echo "== $(basename "$exe")"
    "$exe"
done
[ "$found" -eq 1 ] || echo "No benchmarks built yet."
