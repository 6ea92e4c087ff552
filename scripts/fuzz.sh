#!/usr/bin/env bash
# Builds the two libFuzzer targets (AddressSanitizer + UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs each for a bounded time on a copy of the seed corpus.
#
#   scripts/fuzz.sh            30 seconds per target (about a minute in all)
#   scripts/fuzz.sh 3600       a long run, one hour per target
#
# Exits nonzero on any finding: crash, sanitizer report, leak, timeout or
# out-of-memory. Reproducers are left in build-fuzz/artifacts/; replay one with
#   build-fuzz/fuzz_commands build-fuzz/artifacts/<file>
set -euo pipefail

seconds=${1:-30}
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [seconds-per-target]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
jobs=${JOBS:-$(nproc 2>/dev/null || echo 4)}

cxx=${CXX_FUZZ:-}
if [ -z "$cxx" ]; then
  for candidate in clang++-14 clang++; do
    if command -v "$candidate" >/dev/null 2>&1; then cxx=$candidate; break; fi
  done
fi
if [ -z "$cxx" ]; then
  echo "fuzz.sh: no clang++ found (apt-get install clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi

common=(-Isrc -std=c++20 -O1 -g -fno-omit-frame-pointer
        -fsanitize=address,undefined -fno-sanitize-recover=all
        -Wall -Wextra -Wmissing-declarations -mpopcnt)

mkdir -p "$out/obj" "$out/artifacts"
cd "$root"

core=()
for f in src/platform/*.cpp src/board/*.cpp src/eval/*.cpp src/eval/classic/*.cpp src/eval/nnue/*.cpp src/search/*.cpp \
         src/search/classic/*.cpp src/book/*.cpp \
         src/frontend/*.cpp; do
  [ -e "$f" ] || continue
  [ "$f" = src/frontend/main.cpp ] && continue
  core+=("$f")
done
# The built-in net, as the CMake build makes it.
cmake -DNET_FILE="$root/nets/orvel-gen1.nnue" -DOUTPUT="$out/builtin_net.cpp" -P cmake/embed_net.cmake || exit 1
core+=("$out/builtin_net.cpp")

echo "== fuzz: compiling ${#core[@]} core sources with $cxx into $out/obj"
# Core objects get the coverage instrumentation but not the fuzzer's main.
printf '%s\n' "${core[@]}" | xargs -P "$jobs" -I{} sh -c '
  src=$1; shift
  obj="'"$out"'/obj/$(echo "$src" | tr / _).o"
  exec "$@" -fsanitize=fuzzer-no-link -c "$src" -o "$obj"
' sh {} "$cxx" "${common[@]}"

objects=()
for f in "${core[@]}"; do objects+=("$out/obj/$(echo "$f" | tr / _).o"); done

targets=(fuzz_commands fuzz_position_text)
pids=()
for t in "${targets[@]}"; do
  echo "== fuzz: compiling and linking $out/$t"
  "$cxx" "${common[@]}" -fsanitize=fuzzer "tests/fuzz/$t.cpp" "${objects[@]}" -o "$out/$t" &
  pids+=($!)
done
build_status=0
for pid in "${pids[@]}"; do wait "$pid" || build_status=1; done
[ "$build_status" -eq 0 ] || { echo "fuzz.sh: build failed" >&2; exit 1; }

# The table is allocated once and stays reachable, so leak reports are real.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for t in "${targets[@]}"; do
  case $t in
    fuzz_commands) seeds=tests/fuzz/corpus/commands ;;
    fuzz_position_text) seeds=tests/fuzz/corpus/position ;;
  esac
  work=$out/corpus/$t
  # A fresh copy of the seeds each run; the repository's corpus is never written.
  rm -rf "$work"
  mkdir -p "$work"
  cp "$seeds"/* "$work"/
  echo "== fuzz: running $t for $seconds s on $work (seeds from $seeds)"
  if "$out/$t" "$work" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$out/artifacts/$t-" </dev/null >"$out/$t.log" 2>&1; then
    tail -n 12 "$out/$t.log" | grep -E 'stat::number_of_executed_runs|stat::new_units_added|Done' || true
    echo "== fuzz: $t clean"
  else
    status=1
    echo "== fuzz: $t FOUND A PROBLEM (log $out/$t.log):"
    grep -E -A 40 'ERROR: |runtime error|==ERROR|deadly signal|Test unit written' "$out/$t.log" | head -n 80 || tail -n 60 "$out/$t.log"
  fi
done

if [ "$status" -ne 0 ]; then
  echo "== fuzz: failed; reproducers in $out/artifacts/"
  exit 1
fi
echo "== fuzz: all targets clean"
