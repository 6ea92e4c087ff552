#!/bin/sh
# Builds the executables (the tests left out) from an empty folder, ROUNDS
# times (2 by default) with -jJOBS (default: every processor). Both core
# libraries (64-bit and 32-bit) compile the net's generated source, which is
# made once for both, so a parallel build never runs that step
# twice at the same time. Fails on the first build that fails or that runs
# the step more than once.
#
#   scripts/parallel_build_check.sh [JOBS] [ROUNDS]
set -eu
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
rounds=${2:-2}
folder=$(mktemp -d "${TMPDIR:-/tmp}/orvel-parallel-build.XXXXXX")
trap 'rm -rf "$folder"' EXIT
round=1
while [ "$round" -le "$rounds" ]; do
    rm -rf "$folder/build"
    cmake -S . -B "$folder/build" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF >"$folder/configure.log" 2>&1 || {
        cat "$folder/configure.log"; exit 1; }
    if ! cmake --build "$folder/build" -j"$jobs" >"$folder/build.log" 2>&1; then
        grep -E -i 'error|failed' "$folder/build.log" | head -20
        echo "parallel_build_check: round $round of $rounds failed (-j$jobs)"
        exit 1
    fi
    runs=$(grep -c 'Building in the net' "$folder/build.log" || true)
    if [ "$runs" -ne 1 ]; then
        echo "parallel_build_check: round $round: the net's source was generated $runs times (-j$jobs)"
        exit 1
    fi
    echo "parallel_build_check: round $round of $rounds built, the net generated once (-j$jobs)"
    round=$((round + 1))
done
