#!/usr/bin/env bash
# Parallel search speed: each middlegame position searched to a fixed depth
# with one thread and with THREADS threads (UCI "go depth"), from an empty
# table; prints the time, the nodes and the nodes per second of each search
# (as the last info line reports them) and the ratios over all positions.
#
#   scripts/smp_bench.sh [THREADS] [DEPTH] [EXECUTABLE]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
threads=${1:-4}
depth=${2:-10}
engine=${3:-$root/build/orvel64}

positions=(
  "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"
  "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
  "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1"
)

# The last "info depth" line of a search: "time T nodes N".
search() {
  { printf 'uci\nsetoption name OwnBook value false\nsetoption name Threads value %s\nucinewgame\n' "$1"
    printf 'position fen %s\ngo depth %s\n' "$2" "$depth"
    # Keep the input open until the search has answered.
    while kill -0 $$ 2>/dev/null && [ ! -e "$marker" ]; do sleep 0.1; done
    printf 'quit\n'; } | "$engine" | while read -r line; do
      case $line in
        "info depth $depth "*) last=$line ;;
        bestmove*) touch "$marker"; echo "$last" | sed -E 's/.* time ([0-9]+) nodes ([0-9]+) .*/\1 \2/' ;;
      esac
    done
}

echo "== depth $depth, 1 thread against $threads; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
total=(0 0 0 0)
for fen in "${positions[@]}"; do
  marker=$(mktemp -u)
  read -r t1 n1 < <(search 1 "$fen"); rm -f "$marker"
  marker=$(mktemp -u)
  read -r tn nn < <(search "$threads" "$fen"); rm -f "$marker"
  echo "$fen: 1 thread ${t1} ms ${n1} nodes ($((n1 * 1000 / (t1 > 0 ? t1 : 1))) nps); $threads threads ${tn} ms ${nn} nodes ($((nn * 1000 / (tn > 0 ? tn : 1))) nps)"
  total=($((total[0] + t1)) $((total[1] + n1)) $((total[2] + tn)) $((total[3] + nn)))
done
awk -v t1="${total[0]}" -v n1="${total[1]}" -v tn="${total[2]}" -v nn="${total[3]}" -v k="$threads" 'BEGIN {
  printf "all positions: nps ratio %.2f (%d threads / 1), time to depth: %.2f times shorter (%d ms against %d ms)\n",
    (nn / tn) / (n1 / t1), k, t1 / tn, tn, t1 }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
