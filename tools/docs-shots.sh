#!/bin/sh
# Makes the README's pictures anew: runs the end-to-end tests that take them (the real program on a virtual
# display with a private sound server) and copies what they saved under BUILD/docs-shots into docs/.
set -eu
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")/.." && pwd)
SHOTS="$BUILD/docs-shots"

rm -rf "$SHOTS"
(cd "$BUILD" && ctest --output-on-failure -R '^(Screenshots\.|HighDensity)')
mkdir -p "$HERE/docs"
for name in oscilloscope band-display sine-generator menu about band-display-2x band-display-1.5x; do
    if [ ! -s "$SHOTS/$name.png" ]; then
        echo "docs-shots: $SHOTS/$name.png was not made" >&2
        exit 1
    fi
    cp "$SHOTS/$name.png" "$HERE/docs/$name.png"
    echo "  docs/$name.png"
done
