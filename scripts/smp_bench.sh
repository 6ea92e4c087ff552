#!/usr/bin/env bash
# Parallel search speed: each middlegame position searched to a fixed depth
# with one thread and with THREADS threads (UCI "go depth"), from an empty
# table; prints the time, the nodes and the nodes per second of each search
# (as the last info line reports them) and the ratios over all positions.
#
#   scripts/smp_bench.sh [THREADS] [DEPTH] [EXECUTABLE]
#
# Defaults: 4 threads, depth 20 (some tenths of a second a search; much less
# is over before the helper threads have started), build/orvel64. Fails when
# a search gives no "time" and "nodes" figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
threads=${1:-4}
depth=${2:-20}
engine=${3:-$root/build/orvel64}

positions=(
  "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"
  "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
  "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1"
)

# "TIME NODES" of one search: its last "info depth DEPTH ... score" line
# (bounds aside), the fields read by name. Prints nothing when there is no
# such line or a field is missing.
search() {
  { printf 'uci\nsetoption name OwnBook value false\nsetoption name Threads value %s\nucinewgame\n' "$1"
    printf 'position fen %s\ngo depth %s\n' "$2" "$depth"
    # Keep the input open until the search has answered (or the engine ended).
    while kill -0 $$ 2>/dev/null && [ ! -e "$marker" ]; do sleep 0.1; done
    printf 'quit\n'; } | "$engine" | {
      last=
      while read -r line; do
        case $line in
          "info depth $depth "*score*) case $line in *bound*) ;; *) last=$line ;; esac ;;
          bestmove*) break ;;
        esac
      done
      touch "$marker"
      cat >/dev/null
      echo "$last" | awk '{ t = n = ""
        for (i = 1; i < NF; i++) { if ($i == "time") t = $(i + 1); if ($i == "nodes") n = $(i + 1) }
        if (t ~ /^[0-9]+$/ && n ~ /^[0-9]+$/) print t, n }'
    }
}

# Fails when a search gave no figures: "T N" of the search of $2 with $1 threads.
figures() {
  local result
  marker=$(mktemp -u)
  result=$(search "$1" "$2")
  rm -f "$marker"
  if [ -z "$result" ]; then
    echo "smp_bench: no \"info depth $depth ... time T nodes N\" line from $engine ($1 threads) for $2" >&2
    exit 1
  fi
  echo "$result"
}

echo "== depth $depth, 1 thread against $threads; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
total=(0 0 0 0)
for fen in "${positions[@]}"; do
  r1=$(figures 1 "$fen")
  rn=$(figures "$threads" "$fen")
  read -r t1 n1 <<<"$r1"
  read -r tn nn <<<"$rn"
  echo "$fen: 1 thread ${t1} ms ${n1} nodes ($((n1 * 1000 / (t1 > 0 ? t1 : 1))) nps); $threads threads ${tn} ms ${nn} nodes ($((nn * 1000 / (tn > 0 ? tn : 1))) nps)"
  total=($((total[0] + t1)) $((total[1] + n1)) $((total[2] + tn)) $((total[3] + nn)))
done
if [ "${total[0]}" -eq 0 ] || [ "${total[2]}" -eq 0 ]; then
  echo "smp_bench: the searches took 0 ms, too short to time; give a greater depth than $depth" >&2
  exit 1
fi
awk -v t1="${total[0]}" -v n1="${total[1]}" -v tn="${total[2]}" -v nn="${total[3]}" -v k="$threads" 'BEGIN {
  printf "all positions: nps ratio %.2f (%d threads / 1), time to depth: %.2f times shorter (%d ms against %d ms)\n",
    (nn / tn) / (n1 / t1), k, t1 / tn, tn, t1 }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
