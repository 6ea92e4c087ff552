// Times the explorer's index of a library of 10,000 games (or the number
// given): the indexing in slices (total time and the longest slice, which
// is the longest task the page gets from it) and a look-up of the moves in
// a position (the median and the slowest of positions from the games).
// Games are random but seeded: openings drawn from a few common first
// moves, then random legal moves, so most positions are met only once.
//   node --expose-gc web/scripts/explorer_time.mjs [games]
import { Chess } from 'chess.js';
import { ExplorerIndex, DEPTH } from '../public/js/explorer_index.js';

const count = Number(process.argv[2] ?? 10000);
// mulberry32, seeded.
let seed = 12345;
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const OPENINGS = [['e4', 'e5', 'Nf3', 'Nc6'], ['e4', 'c5', 'Nf3', 'd6'], ['d4', 'd5', 'c4', 'e6'], ['d4', 'Nf6', 'c4', 'g6'], ['c4', 'e5'], ['Nf3', 'd5']];

const made = performance.now();
const games = [];
const probes = [];
for (let i = 0; i < count; ++i) {
  const chess = new Chess();
  const sans = [];
  for (const san of OPENINGS[i % OPENINGS.length].slice(0, 1 + Math.floor(random() * 4))) sans.push(chess.move(san).san);
  while (sans.length < DEPTH) {
    const moves = chess.moves();
    if (!moves.length) break;
    sans.push(chess.move(moves[Math.floor(random() * moves.length)]).san);
    if (i % 50 === 0 && sans.length % 7 === 0) probes.push(chess.fen());
  }
  games.push({ sans, result: ['1-0', '0-1', '1/2-1/2', '*'][i % 4], me: i % 3 === 0 ? 'w' : i % 3 === 1 ? 'b' : null });
}
console.log(`${count} games of up to ${DEPTH} plies made in ${((performance.now() - made) / 1000).toFixed(1)} s`);

const index = new ExplorerIndex(Chess);
let longest = 0;
let sliceStart = performance.now();
const started = performance.now();
await index.addGames(games, {
  sliceMs: 12,
  pause: async () => {
    longest = Math.max(longest, performance.now() - sliceStart);
    await new Promise((wake) => setImmediate(wake));
    sliceStart = performance.now();
  },
});
longest = Math.max(longest, performance.now() - sliceStart);
global.gc?.();
console.log(`indexed in ${((performance.now() - started) / 1000).toFixed(1)} s: ${index.positions} positions; longest slice ${longest.toFixed(1)} ms; heap ${(process.memoryUsage().heapUsed / 1e6).toFixed(0)} MB with the games`);

probes.push(new Chess().fen());
const times = probes.map((fen) => {
  const chess = new Chess(fen);
  const at = performance.now();
  index.movesAt(chess);
  index.movesAt(chess, 'w');
  return performance.now() - at;
}).sort((a, b) => a - b);
const start = index.movesAt(new Chess());
console.log(`look-ups of ${times.length} positions (all games and as White): median ${times[times.length >> 1].toFixed(3)} ms, slowest ${times[times.length - 1].toFixed(3)} ms; the initial position has ${start.length} moves over ${start.reduce((sum, move) => sum + move.games, 0)} games`);
