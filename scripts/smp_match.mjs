#!/usr/bin/env node
// A match of the engine with several search threads against itself with one,
// over UCI, refereed move by move by the protocol test driver.
//
//   node scripts/smp_match.mjs [--engine build/orvel64] [--games 100] [--threads 4]
//                              [--moves 40] [--seconds 8] [--concurrency 2] [--seed 1]
//
// Every opening (four random plies, seeded) is played twice, colours swapped.
// The engines run in an empty temporary folder, so no book is used. Prints one
// line per game, the machine's load average now and then, and the score of the
// multi-thread engine with an Elo estimate; exits nonzero on any fault (illegal
// move, loss on time, a crash).
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir, cpus } from 'node:os';
import { join, resolve } from 'node:path';
import { UciEngine, playGame, runConcurrently, randomOpening, seededRandom, closeEngines } from '../tests/driver/index.mjs';

function options() {
  const result = { engine: 'build/orvel64', games: 100, threads: 4, moves: 40, seconds: 8, concurrency: 2, seed: 1 };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) {
    const key = args[i].replace(/^--/, '');
    if (!(key in result) || args[i + 1] === undefined) {
      console.error(`usage: node scripts/smp_match.mjs ${Object.keys(result).map((k) => `[--${k} N]`).join(' ')}`);
      process.exit(2);
    }
    result[key] = key === 'engine' ? args[i + 1] : Number(args[i + 1]);
  }
  result.engine = resolve(result.engine);
  return result;
}

const settings = options();
const folder = mkdtempSync(join(tmpdir(), 'orvel-smp-match-'));
const timeControl = { mps: settings.moves, baseSeconds: settings.seconds, incSeconds: 0 };
const load = () => loadavg().map((x) => x.toFixed(2)).join(' ');
console.log(`# ${settings.games} games, Threads ${settings.threads} against Threads 1, ${settings.moves} moves in ` +
  `${settings.seconds} s, ${settings.concurrency} at a time; ${cpus().length} cores, load ${load()}`);

const points = { many: 0, one: 0 };
let finished = 0;
const started = Date.now();
try {
  await runConcurrently(settings.games, settings.concurrency, async (index) => {
    const many = new UciEngine(settings.engine, {
      name: `threads${settings.threads}`, cwd: folder, setoptions: { Threads: settings.threads },
    });
    const one = new UciEngine(settings.engine, { name: 'threads1', cwd: folder, setoptions: { Threads: 1 } });
    let failed = true;
    try {
      await many.start();
      await one.start();
      const opening = randomOpening(4, seededRandom(settings.seed + Math.floor(index / 2)));
      const [white, black] = index % 2 === 0 ? [many, one] : [one, many];
      const game = await playGame(white, black, { timeControl, opening, maxPlies: 400 });
      const whiteScore = game.result === '1-0' ? 1 : game.result === '0-1' ? 0 : 0.5;
      const manyScore = white === many ? whiteScore : 1 - whiteScore;
      points.many += manyScore;
      points.one += 1 - manyScore;
      finished++;
      console.log(`${index + 1}: ${white.name} - ${black.name} ${game.result} (${game.reason}, ${game.plies} plies; ` +
        `opening ${opening.join(' ')}) score ${points.many}-${points.one}` + (finished % 10 === 0 ? `; load ${load()}` : ''));
      failed = false;
      return game;
    } finally {
      await closeEngines([many, one], failed);
    }
  });
} finally {
  rmSync(folder, { recursive: true, force: true });
}
const share = points.many / finished;
const elo = share > 0 && share < 1 ? -400 * Math.log10(1 / share - 1) : share >= 1 ? Infinity : -Infinity;
console.log(`# Threads ${settings.threads}: ${points.many} of ${finished} (${(100 * share).toFixed(1)}%, ` +
  `${elo >= 0 ? '+' : ''}${elo.toFixed(0)} Elo) in ${((Date.now() - started) / 60000).toFixed(1)} min; load ${load()}`);
