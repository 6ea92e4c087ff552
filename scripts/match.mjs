#!/usr/bin/env node
// A match between two CECP engines, refereed move by move by the protocol
// test driver (chess.js), games run side by side. A benchmark, not a test:
//
//   node scripts/match.mjs --first build/orvel64 --second OTHER [options]
//
// Options: --games N (100), --concurrency N (6), --mps N --base SECONDS --inc SECONDS
// (the time control: 40 moves in 10 s by default), --first-hard / --second-hard
// (pondering on; the engine is asked "hint" after each move to count how often
// it expected the reply), --opening-plies N (4 random plies, the same opening
// for both colours of a pair of games), --seed N.
// Prints each game, then the first engine's score, the results, how games ended
// and the ponder hit rates.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { CecpEngine, playGame, runConcurrently, randomOpening, seededRandom } from '../tests/driver/index.mjs';

function options(argv) {
  const o = { games: 100, concurrency: 6, mps: 40, base: 10, inc: 0, seed: 1, openingPlies: 4 };
  for (let i = 2; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => argv[++i];
    if (flag === '--first') o.first = resolve(value());
    else if (flag === '--second') o.second = resolve(value());
    else if (flag === '--games') o.games = Number(value());
    else if (flag === '--concurrency') o.concurrency = Number(value());
    else if (flag === '--mps') o.mps = Number(value());
    else if (flag === '--base') o.base = Number(value());
    else if (flag === '--inc') o.inc = Number(value());
    else if (flag === '--seed') o.seed = Number(value());
    else if (flag === '--opening-plies') o.openingPlies = Number(value());
    else if (flag === '--first-hard') o.firstHard = true;
    else if (flag === '--second-hard') o.secondHard = true;
    else throw new Error(`unknown option ${flag}`);
  }
  if (!o.first || !o.second) throw new Error('--first and --second name the two engines');
  return o;
}

const o = options(process.argv);
const folder = mkdtempSync(join(tmpdir(), 'orvel-match-'));
const hints = { first: { asked: 0, answered: 0, hits: 0 }, second: { asked: 0, answered: 0, hits: 0 } };
const counts = { first: 0, draws: 0, second: 0, errors: 0 };
const reasons = {};
let points = 0;
let plies = 0;

const started = Date.now();
await runConcurrently(o.games, o.concurrency, async (index) => {
  // No book: the engines run in an empty folder.
  const make = (path, hard, label) => new CecpEngine(path, { name: label, cwd: folder, ponder: hard, askHints: hard });
  const first = make(o.first, o.firstHard, 'first');
  const second = make(o.second, o.secondHard, 'second');
  try {
    await first.start();
    await second.start();
    const firstWhite = index % 2 === 0;
    const [white, black] = firstWhite ? [first, second] : [second, first];
    const opening = randomOpening(o.openingPlies, seededRandom(o.seed * 100003 + (index >> 1)));
    const game = await playGame(white, black, {
      timeControl: { mps: o.mps, baseSeconds: o.base, incSeconds: o.inc },
      opening, maxPlies: 400, peers: [first, second],
    });
    const whiteScore = game.result === '1-0' ? 1 : game.result === '0-1' ? 0 : 0.5;
    const score = firstWhite ? whiteScore : 1 - whiteScore;
    points += score;
    plies += game.plies;
    if (score === 1) counts.first++;
    else if (score === 0) counts.second++;
    else counts.draws++;
    const reason = game.reason.replace(/^(first|second).*(lost on time)$/, '$1 $2');
    reasons[reason] = (reasons[reason] ?? 0) + 1;
    console.log(`game ${index + 1}: first plays ${firstWhite ? 'white' : 'black'}, ${game.result} (${game.reason}, ${game.plies} plies) ${opening.join(' ')}`);
  } catch (error) {
    counts.errors++;
    console.log(`game ${index + 1}: failed: ${error.message.split('\n').slice(0, 3).join(' | ')}`);
  } finally {
    for (const [name, engine] of [['first', first], ['second', second]]) {
      for (const key of Object.keys(hints[name])) hints[name][key] += engine.hints[key];
      if (engine.process) await engine.quit();
    }
  }
});
rmSync(folder, { recursive: true, force: true });

const played = counts.first + counts.draws + counts.second;
console.log(`time control: ${o.mps ? `${o.mps} moves in` : 'the game in'} ${o.base} s + ${o.inc} s; ${played} games, ${plies} plies, ${Math.round((Date.now() - started) / 1000)} s`);
console.log(`first: ${o.first}${o.firstHard ? ' (hard)' : ''}`);
console.log(`second: ${o.second}${o.secondHard ? ' (hard)' : ''}`);
console.log(`score of first: ${points} / ${played} (${(100 * points / Math.max(1, played)).toFixed(1)} %): +${counts.first} =${counts.draws} -${counts.second}; failed games: ${counts.errors}`);
console.log(`endings: ${JSON.stringify(reasons)}`);
for (const name of ['first', 'second']) {
  const h = hints[name];
  if (h.asked) console.log(`${name} ponder hits: ${h.hits} of ${h.answered} replies (${(100 * h.hits / Math.max(1, h.answered)).toFixed(1)} %)`);
}
