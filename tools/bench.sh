#!/bin/sh
# Runs every benchmark executable of the build folder given as the first argument, prints its figures, and at
# the end the figures that have a target, together.
set -eu
BUILD=${1:-build}
OUT=$(mktemp /tmp/voltrix-bench.XXXXXX)
trap 'rm -f "$OUT"' EXIT
found=0
for exe in $(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x 2>/dev/null | sort); do
    found=1
    echo "== $(basename "$exe")"
    "$exe" 2>&1 | tee -a "$OUT"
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
grep -i 'target' "$OUT" | sed 's/^ *//'
