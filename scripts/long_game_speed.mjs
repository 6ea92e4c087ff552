// Search speed deep in a long game: a legal game of PLIES half-moves (no
// captures, no repeated position) is given to the engine in force mode, then
// one fixed-depth search runs from its last position. The same position is
// then searched again as a fresh game ("setboard"), so the two speeds can be
// compared: a long game should search about as fast as a short one.
//
//   node scripts/long_game_speed.mjs [engine] [plies] [depth]
//
// defaults: build/orvel64, 1000 plies, depth 23 (about a second a search: the
// position is lopsided, and depth 11 took under the 10 ms the thinking line's
// clock can show). Prints nodes, seconds and nodes per second of both searches
// and their ratio; fails when a search gives no thinking line or takes too
// little time to be timed.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Chess, longGameWithoutRepetition, seededRandom, playCoordinate } from '../tests/driver/index.mjs';

const engine = resolve(process.argv[2] ?? 'build/orvel64');
const plies = Number(process.argv[3] ?? 1000);
const depth = Number(process.argv[4] ?? 23);
const SEED = 20261222;

function fail(message) {
  console.error(`long_game_speed: ${message}`);
  process.exit(1);
}

if (!Number.isInteger(plies) || plies < 0) fail(`plies must be a whole number, not ${process.argv[3]}`);
if (!Number.isInteger(depth) || depth < 1) fail(`depth must be a whole number from 1, not ${process.argv[4]}`);

const moves = longGameWithoutRepetition(plies, seededRandom(SEED)).slice(0, plies);
const chess = new Chess();
for (const move of moves) playCoordinate(chess, move);
const fen = chess.fen();

// Runs one search and returns the last thinking line's depth, nodes and time.
function search(setup) {
  const cwd = mkdtempSync(join(tmpdir(), 'orvel-speed-'));
  const input = ['xboard', ...setup, `sd ${depth}`, 'st 100000', 'go', 'quit', ''].join('\n');
  const run = spawnSync(engine, [], { cwd, input, encoding: 'latin1', maxBuffer: 1 << 28 });
  rmSync(cwd, { recursive: true, force: true });
  // CECP thinking: "DEPTH SCORE CENTISECONDS NODES PV...".
  const lines = [...(run.stdout ?? '').matchAll(/^(\d+) (-?\d+) (\d+) (\d+)(?: .*)?$/gm)];
  if (lines.length === 0) fail(`no thinking line from ${engine}:\n${(run.stdout ?? String(run.error)).slice(-2000)}`);
  const last = lines.at(-1);
  const seconds = Number(last[3]) / 100;
  const nodes = Number(last[4]);
  if (!(seconds > 0)) fail(`the search to depth ${depth} took under 0.01 s (${nodes} nodes), too short to time; give a greater depth`);
  return { depth: Number(last[1]), nodes, seconds, nps: Math.round(nodes / seconds) };
}

const inGame = search(['new', 'force', ...moves.map((m) => `usermove ${m}`)]);
const fresh = search([`setboard ${fen}`, 'force']);
console.log(`engine ${engine}, position after ${moves.length} plies: ${fen}`);
console.log(`in the game:  depth ${inGame.depth}, ${inGame.nodes} nodes, ${inGame.seconds} s, ${inGame.nps} nodes/s`);
console.log(`fresh game:   depth ${fresh.depth}, ${fresh.nodes} nodes, ${fresh.seconds} s, ${fresh.nps} nodes/s`);
console.log(`ratio (in the game / fresh): ${(inGame.nps / fresh.nps).toFixed(2)}`);
