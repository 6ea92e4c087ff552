#!/usr/bin/env bash
# Single-thread search speed against a reference build: runs the "bench"
# command of build/orvel64 and of the reference alternately, back to back,
# RUNS times each, and prints every NPS figure, the medians and their ratio.
# The node totals must agree (the bench signature).
#
#   scripts/bench_speed.sh REVISION|EXECUTABLE [RUNS]
#
# A git revision (a commit, a branch such as main) is built into
# build-reference/ from `git archive`; an executable is used as it is.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: $0 REVISION|EXECUTABLE [RUNS]}
runs=${2:-7}
engine=$root/build/orvel64

if [ ! -x "$reference" ]; then
  tree=$root/build-reference/src-$reference
  rm -rf "$tree"
  mkdir -p "$tree"
  git -C "$root" archive "$reference" | tar -x -C "$tree"
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_32=OFF >/dev/null
  cmake --build "$tree/build" -j4 --target orvel64 >/dev/null
  reference=$tree/build/orvel64
fi

# "Nodes: N NPS: N " of one bench; fails when the engine does not print both.
bench() {
  local text
  text=$(printf 'xboard\nbench\nquit\n' | "$1" | grep -E '^(Nodes|NPS):' | tr '\n' ' ' || true)
  if ! [[ $text =~ ^Nodes:\ [0-9]+\ NPS:\ [0-9]+\ $ ]]; then
    echo "bench_speed: no \"Nodes: N\" and \"NPS: N\" lines from $1's bench (got \"$text\")" >&2
    exit 1
  fi
  echo "$text"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

new_nps=()
old_nps=()
echo "== bench, $runs runs each, alternating; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$runs"); do
  new=$(bench "$engine")
  old=$(bench "$reference")
  echo "run $i: this build $new| reference $old"
  [ "$(echo "$new" | cut -d' ' -f2)" = "$(echo "$old" | cut -d' ' -f2)" ] || { echo "node totals differ" >&2; exit 1; }
  new_nps+=("$(echo "$new" | cut -d' ' -f4)")
  old_nps+=("$(echo "$old" | cut -d' ' -f4)")
done
new_median=$(printf '%s\n' "${new_nps[@]}" | median)
old_median=$(printf '%s\n' "${old_nps[@]}" | median)
echo "median NPS: this build $new_median, reference $old_median, ratio $(awk -v a="$new_median" -v b="$old_median" 'BEGIN { printf "%.3f", a / b }')"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
