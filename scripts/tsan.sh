#!/usr/bin/env bash
# Builds a separate tree build-tsan with ThreadSanitizer and runs the tests
# that search with several threads there: the thread tests (cores, Threads,
# stops by the clock, by "stop" and by "quit", table size changes between
# searches, games with two threads a side), the UCI tests and the unit tests.
# The protocol tests see ORVEL_SANITIZED=1 and keep their heavy cases small.
# Exits nonzero on any failure or race report.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-tsan
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

echo "== tsan: configuring $build (ORVEL_TSAN=ON, RelWithDebInfo)"
cmake -S "$root" -B "$build" -DORVEL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

echo "== tsan: building with $jobs jobs"
cmake --build "$build" -j"$jobs"

# A race report ends the process with status 66, which fails its test.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66:second_deadlock_stack=1}

echo "== tsan: running the thread, UCI and unit tests"
ctest --test-dir "$build" --output-on-failure -LE slow -j"$jobs" -R '^protocol\.(threads|uci)$|^[A-Z]'
echo "== tsan: all tests passed under ThreadSanitizer"
