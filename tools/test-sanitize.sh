#!/bin/sh
# Builds the test suite twice more, under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer, and runs it: every test in the first, all but the end-to-end tests (which start the program
# as a separate process on a virtual display; the command storm runs the whole program inside its test instead)
# in the second, with the command storm for two minutes on each sound server in both. Any report fails the run.
set -eu
HERE=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-$(nproc)}
SUPP="$HERE/tests/support/sanitizers"
LAUNCHER=""
command -v ccache >/dev/null 2>&1 && LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"

export VTX_STORM_SECONDS="${VTX_STORM_SECONDS:-120}"
# The instrumented program runs several times slower: the end-to-end tests' time limits stretch with it.
export VTX_TEST_PATIENCE="${VTX_TEST_PATIENCE:-3}"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp"

run() {
    kind=$1
    shift
    dir="$HERE/build-$kind"
    echo "== $kind: building in $dir"
    # shellcheck disable=SC2086
    cmake -S "$HERE" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLTRIX_WERROR=ON -DVOLTRIX_SANITIZE="$kind" -DVOLTRIX_BENCH=OFF \
        $LAUNCHER >/dev/null
    cmake --build "$dir" -j "$JOBS"
    echo "== $kind: testing"
    "$HERE/tools/run-tests.sh" "$dir" --output-on-failure -j "$JOBS" "$@"
}

run address
run thread -LE e2e
