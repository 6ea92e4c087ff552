#!/usr/bin/env bash
# Builds a separate tree build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the unit and protocol tests in it
# (the slow label excepted). The protocol tests see ORVEL_SANITIZED=1 there
# and keep their heavy cases small. Exits nonzero on any failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-asan
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

echo "== sanitize: configuring $build (ORVEL_SANITIZE=ON, RelWithDebInfo)"
cmake -S "$root" -B "$build" -DORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

echo "== sanitize: building with $jobs jobs"
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "== sanitize: running the tests (label slow excluded)"
ctest --test-dir "$build" --output-on-failure -LE slow -j"$jobs"
echo "== sanitize: all tests passed under ASan + UBSan"
