#!/usr/bin/env node
// Records the perft counts of tests/data/chess960-perft.tsv with a reference
// engine (Debian's stockfish, "go perft N"), with UCI_Chess960 on: every
// start position to depth 4, a sample to depths 5 and 6, and the castling
// cases below to depth 4; and with it off, the standard positions below
// (their labels start with "standard"). Run once; the tests read the file.
//
//   node scripts/record_chess960_perft.mjs [/usr/games/stockfish] > tests/data/chess960-perft.tsv
import { spawnSync } from 'node:child_process';
import { startFen960 } from '../tests/driver/chess960.mjs';

const reference = process.argv[2] ?? '/usr/games/stockfish';

// Castling through, onto and from both sides; king or rook on the other's square.
const CASES = [
  ['r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1', 'king on g stays; long castling crosses to c'],
  ['1r3kr1/8/8/8/8/8/8/1R3KR1 w GBgb - 0 1', 'king f and rook g change squares'],
  ['2rk3r/8/8/8/8/8/8/2RK3R b HChc - 0 1', 'king d and rook c change squares, black to move'],
  ['k7/8/8/8/8/8/8/qRK4R w HB - 0 1', 'the castling rook shields the king from the queen'],
  ['rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1', 'X-FEN: the inner b-rook castles'],
  ['2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1', 'king b: both paths cross an attacked c1'],
  ['4k3/8/8/8/8/8/8/RN2K2R w HA - 0 1', 'the rook path is blocked, the king path is not'],
  ['r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', 'standard layout under Chess960 rules'],
  ['rk2r3/1pp5/8/8/8/8/1PP5/RK2R3 b EAea - 0 1', 'king b next to rook a; black to move'],
];

// Standard chess: castling with an attacked rook square, all four promotions.
const STANDARD = [
  ['r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', 'standard: castling beside attacked squares', 4],
  ['r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1', 'standard: promotions and castling', 4],
  ['n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1', 'standard: promotions by capture', 4],
  ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', 'standard: the start position', 5],
];

function perft(jobs, chess960 = true) {
  const input = ['uci', `setoption name UCI_Chess960 value ${chess960}`, 'isready'];
  for (const [fen, depth] of jobs) input.push(`position fen ${fen}`, `go perft ${depth}`);
  input.push('quit');
  const result = spawnSync(reference, { input: input.join('\n') + '\n', encoding: 'utf8', maxBuffer: 1 << 28 });
  const counts = [...result.stdout.matchAll(/^Nodes searched: (\d+)$/gm)].map((m) => m[1]);
  if (counts.length !== jobs.length) throw new Error(`expected ${jobs.length} counts, got ${counts.length}`);
  return counts;
}

const rows = [];
const jobs = [];
for (let n = 0; n < 960; n++) {
  jobs.push([startFen960(n), 4, `start ${n}`]);
  if (n % 96 === 5) jobs.push([startFen960(n), 5, `start ${n}`]);
  if ([0, 518, 959].includes(n)) jobs.push([startFen960(n), 6, `start ${n}`]);
}
for (const [fen, label, deepest = 4] of CASES) {
  for (let depth = 1; depth <= deepest; depth++) jobs.push([fen, depth, label]);
}
const counts = perft(jobs);
jobs.forEach(([fen, depth, label], i) => rows.push([fen, depth, counts[i], label].join('\t')));
const standard = STANDARD.map(([fen, label, depth]) => [fen, depth, label]);
const standardCounts = perft(standard, false);
standard.forEach(([fen, depth, label], i) => rows.push([fen, depth, standardCounts[i], label].join('\t')));
console.log(rows.join('\n'));
