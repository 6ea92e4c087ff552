#!/usr/bin/env bash
# What MultiPV costs: each middlegame searched to a fixed depth with MultiPV
# 1 and then with MultiPV N (the table cleared before each search), back to
# back; prints the time and nodes of both and their ratios, per position
# and in total. The node ratio does not depend on the machine's load.
#
#   scripts/multipv_cost.sh [EXECUTABLE] [DEPTH] [LINES]
#
# Defaults: build/orvel64, depth 16, 4 lines (tens to hundreds of ms a
# search; at depth 10 the searches took a few ms, too short to time). Fails
# when a search gives no "time" and "nodes" figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
engine=${1:-$root/build/orvel64}
depth=${2:-16}
lines=${3:-4}
out=$(mktemp)
ended=$out.ended
trap 'rm -f "$out" "$ended"' EXIT

POSITIONS=(
  "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"
  "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8"
  "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1"
  "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11"
  "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13"
  "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 1 7"
  "3r1rk1/p1q2pbp/1pn1p1p1/2p1P3/2P2P2/2N1B1P1/PP1Q2BP/3R1RK1 w - - 0 18"
)

# "TIME NODES" of the search of one position with the given MultiPV; the
# fields of the last exact "info depth DEPTH" line, read by name.
search() {
  : >"$out"
  rm -f "$ended"
  (
    printf 'uci\nsetoption name OwnBook value false\nsetoption name MultiPV value %s\nucinewgame\n' "$2"
    printf 'position fen %s\ngo depth %s\n' "$1" "$depth"
    until grep -q '^bestmove' "$out" 2>/dev/null || [ -e "$ended" ]; do sleep 0.05; done
    echo quit
  ) | { "$engine" >"$out" || true; touch "$ended"; }
  local figures
  figures=$(grep "^info depth $depth .*score" "$out" | grep -v lowerbound | tail -1 |
    awk '{ t = n = ""
      for (i = 1; i < NF; i++) { if ($i == "time") t = $(i + 1); if ($i == "nodes") n = $(i + 1) }
      if (t ~ /^[0-9]+$/ && n ~ /^[0-9]+$/) print t, n }')
  if [ -z "$figures" ]; then
    echo "multipv_cost: no \"info depth $depth ... time T nodes N\" line from $engine (MultiPV $2) for $1" >&2
    exit 1
  fi
  echo "$figures"
}

echo "== MultiPV 1 against MultiPV $lines at depth $depth; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
total=(0 0 0 0)
for fen in "${POSITIONS[@]}"; do
  r1=$(search "$fen" 1)
  rk=$(search "$fen" "$lines")
  read -r t1 n1 <<<"$r1"
  read -r tk nk <<<"$rk"
  awk -v f="$fen" -v t1="$t1" -v n1="$n1" -v tk="$tk" -v nk="$nk" -v k="$lines" \
    'BEGIN { printf "%-72s 1: %6d ms %10d nodes  %d: %6d ms %10d nodes  ratio time %.2f nodes %.2f\n", f, t1, n1, k, tk, nk, tk / (t1 > 0 ? t1 : 1), nk / n1 }'
  total=($((total[0] + t1)) $((total[1] + n1)) $((total[2] + tk)) $((total[3] + nk)))
done
if [ "${total[0]}" -eq 0 ]; then
  echo "multipv_cost: the MultiPV 1 searches took 0 ms, too short to time; give a greater depth than $depth" >&2
  exit 1
fi
awk -v t1="${total[0]}" -v n1="${total[1]}" -v tk="${total[2]}" -v nk="${total[3]}" \
  'BEGIN { printf "total: time %.2f x, nodes %.2f x\n", tk / t1, nk / n1 }'
