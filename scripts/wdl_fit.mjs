#!/usr/bin/env node
// Fits the win-draw-loss model behind the UCI option UCI_ShowWDL on the
// engine's own games: plays the engine against itself over UCI, records the
// score of every move searched (from the mover's side) with the game's result
// for that side, then fits
//
//   win  = 1 / (1 + exp(-(score - a) / b))
//   loss = 1 / (1 + exp(-(-score - a) / b))
//   draw = 1 - win - loss
//
// by maximum likelihood. Re-run it when the evaluation changes, and put the
// two numbers it prints into src/eval/wdl_model.h.
//
//   node scripts/wdl_fit.mjs [--engine build/orvel64] [--games 300] [--concurrency 4]
//        [--base SECONDS (1)] [--inc SECONDS (0.01)] [--opening-plies 6] [--seed 1]
//        [--out FILE (wdl-data.jsonl)]
//   node scripts/wdl_fit.mjs --fit FILE     fits on a file recorded before
import { appendFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { UciEngine, playGame, runConcurrently, randomOpening, seededRandom, closeEngines } from '../tests/driver/index.mjs';

function options(argv) {
  const o = {
    engine: 'build/orvel64', games: 300, concurrency: 4, base: 1, inc: 0.01, openingPlies: 6, seed: 1,
    out: 'wdl-data.jsonl', fit: null,
  };
  for (let i = 2; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => argv[++i];
    if (flag === '--engine') o.engine = value();
    else if (flag === '--games') o.games = Number(value());
    else if (flag === '--concurrency') o.concurrency = Math.min(4, Number(value()));
    else if (flag === '--base') o.base = Number(value());
    else if (flag === '--inc') o.inc = Number(value());
    else if (flag === '--opening-plies') o.openingPlies = Number(value());
    else if (flag === '--seed') o.seed = Number(value());
    else if (flag === '--out') o.out = value();
    else if (flag === '--fit') o.fit = value();
    else throw new Error(`unknown option ${flag}`);
  }
  return o;
}

// A UCI engine that keeps the score of the last info line of each search.
class ScoredEngine extends UciEngine {
  constructor(path, options) {
    super(path, options);
    this.scores = [];
  }

  async think(clocks) {
    let score = null;
    const start = this.fen ? `position fen ${this.fen}` : 'position startpos';
    this.process.send(this.moves.length ? `${start} moves ${this.moves.join(' ')}` : start);
    this.process.send(this.goCommand(clocks));
    const started = performance.now();
    const line = await this.process.waitFor((text) => /^bestmove\s/.test(text), clocks.timeoutMs, 'bestmove', (text) => {
      const found = /^info .*\bscore (cp|mate) (-?\d+)( lowerbound| upperbound)?/.exec(text);
      if (found && !found[3]) score = found[1] === 'cp' ? Number(found[2]) : null;
      else if (found) score = null;
    });
    const elapsedMs = performance.now() - started;
    if (line === null) return null;
    // The ply the move is made at, and the score (null for a mate or a book move).
    this.scores.push({ ply: this.moves.length, score });
    return { move: line.split(/\s+/)[1], elapsedMs };
  }
}

async function play(o) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-wdl-'));
  writeFileSync(o.out, '');
  let done = 0;
  try {
    await runConcurrently(o.games, o.concurrency, async (index) => {
      // No book: the engines run in an empty folder.
      const engines = [0, 1].map((k) => new ScoredEngine(resolve(o.engine), { name: `orvel${k}`, cwd: folder }));
      let failed = true;
      try {
        for (const engine of engines) await engine.start();
        const opening = randomOpening(o.openingPlies, seededRandom(o.seed * 100003 + index));
        const game = await playGame(engines[0], engines[1], {
          opening, timeControl: { mps: 0, baseSeconds: o.base, incSeconds: o.inc },
        });
        const white = game.result === '1-0' ? 1 : game.result === '0-1' ? 0 : 0.5;
        for (const [k, engine] of engines.entries()) {
          const result = k === 0 ? white : 1 - white;
          for (const { ply, score } of engine.scores) {
            if (score !== null) appendFileSync(o.out, JSON.stringify({ game: index, ply, score, result }) + '\n');
          }
        }
        console.log(`game ${++done}/${o.games}: ${game.result} (${game.reason}, ${game.plies} plies)`);
        failed = false;
      } finally {
        await closeEngines(engines, failed);
      }
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The mean negative log-likelihood of the results under the model (a, b).
function loss(samples, a, b) {
  let total = 0;
  for (const { score, result } of samples) {
    const win = 1 / (1 + Math.exp(-(score - a) / b));
    const lose = 1 / (1 + Math.exp(-(-score - a) / b));
    const draw = Math.max(1e-9, 1 - win - lose);
    const p = result === 1 ? win : result === 0 ? lose : draw;
    total -= Math.log(Math.max(1e-9, p));
  }
  return total / samples.length;
}

// Coordinate search on (a, b), halving the steps when no move helps.
function fit(samples) {
  let a = 200;
  let b = 100;
  let best = loss(samples, a, b);
  let step = 64;
  while (step >= 0.25) {
    let moved = false;
    for (const [da, db] of [[step, 0], [-step, 0], [0, step], [0, -step]]) {
      // a below 0 would make the win and loss shares add up to more than one.
      if (b + db < 1 || a + da < 0) continue;
      const value = loss(samples, a + da, b + db);
      if (value < best) {
        best = value;
        a += da;
        b += db;
        moved = true;
      }
    }
    if (!moved) step /= 2;
  }
  return { a, b, loss: best };
}

const o = options(process.argv);
const file = o.fit ?? o.out;
if (!o.fit) await play(o);
// Scores past the decided range say little of the result; the first plies of
// a game are the random opening.
const samples = readFileSync(file, 'utf8').split('\n').filter(Boolean).map((text) => JSON.parse(text))
  .filter(({ score }) => Math.abs(score) <= 2000);
const games = new Set(samples.map(({ game }) => game)).size;
const { a, b, loss: value } = fit(samples);
console.log(`${samples.length} scores of ${games} games: a = ${a.toFixed(1)}, b = ${b.toFixed(1)} (mean log-loss ${value.toFixed(4)})`);
for (const score of [0, 50, 100, 200, 300, 500]) {
  const win = 1 / (1 + Math.exp(-(score - a) / b));
  const lose = 1 / (1 + Math.exp(-(-score - a) / b));
  console.log(`  cp ${score}: win ${(1000 * win).toFixed(0)} draw ${(1000 * (1 - win - lose)).toFixed(0)} loss ${(1000 * lose).toFixed(0)}`);
}
