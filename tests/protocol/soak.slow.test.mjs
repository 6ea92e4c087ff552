// Many fast games of Orvel against itself after random openings, and games that
// run past a thousand plies, every move checked with chess.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { availableParallelism } from 'node:os';
import { rmSync, writeFileSync } from 'node:fs';
import {
  CecpEngine, closeEngines, fairymax, installed, FAIRYMAX, playGame, runConcurrently, tally, randomOpening, seededRandom, longGameWithoutRepetition,
} from '../driver/index.mjs';

const ORVEL64 = process.env.ORVEL64;
const ORVEL32 = process.env.ORVEL32;
const SANITIZED = process.env.ORVEL_SANITIZED === '1';

const GAMES = Number(process.env.ORVEL_SOAK_GAMES ?? (SANITIZED ? 12 : 200));
const SEED = Number(process.env.ORVEL_SOAK_SEED ?? 20261222);
const WORKERS = Math.max(2, Math.min(8, Math.floor(availableParallelism() / 2)));
const TIME_CONTROL = { mps: 40, baseSeconds: 60, incSeconds: 0 };
const MAX_PLIES = 300;
// Long games: the search must work there as in a short game.
const LONG_GAME_PLIES = 1200;

const summaries = {};
rmSync('soak-summary.json', { force: true });

function report(t, name, summary) {
  summaries[name] = summary;
  t.diagnostic(`${name}: ${JSON.stringify(summary)}`);
  writeFileSync('soak-summary.json', JSON.stringify(summaries, null, 2) + '\n');
}

async function closeAll(engines, failed) {
  for (const exit of await closeEngines(engines, failed)) {
    assert.deepEqual([exit.code, exit.signal], [0, null], `${exit.name} exit`);
  }
}

// Each worker keeps one pair of processes for all its games, as a GUI reusing
// its engines does; the depth alternates between 2 and 3.
async function soak(t, firstPath, secondPath, count, seed) {
  const engines = [];
  const pairs = [];
  let failed = true;
  try {
    const games = await runConcurrently(count, WORKERS, async (index, slot) => {
      if (!pairs[slot]) {
        pairs[slot] = [new CecpEngine(firstPath, { name: `first ${slot}` }), new CecpEngine(secondPath, { name: `second ${slot}` })];
        engines.push(...pairs[slot]);
        for (const engine of pairs[slot]) await engine.start();
      }
      const [first, second] = pairs[slot];
      const [white, black] = index % 2 === 0 ? [first, second] : [second, first];
      const random = seededRandom(seed + index);
      const opening = randomOpening(2 + Math.floor(random() * 7), random);
      try {
        return await playGame(white, black, {
          timeControl: TIME_CONTROL, depth: 2 + (index % 2), opening, maxPlies: MAX_PLIES,
        });
      } catch (error) {
        error.message = `game ${index} (seed ${seed + index}): ${error.message}`;
        throw error;
      }
    });
    failed = false;
    const summary = tally(games);
    summary.longest = Math.max(...games.map((game) => game.plies));
    return summary;
  } finally {
    await closeAll(engines, failed);
  }
}

test(`${GAMES} games of orvel64 against itself after random openings`, { skip: !ORVEL64 && 'ORVEL64 is not set' }, async (t) => {
  const summary = await soak(t, ORVEL64, ORVEL64, GAMES, SEED);
  report(t, 'orvel64 self-play', summary);
  assert.equal(summary.games, GAMES);
});

test('orvel64 against the 32-bit orvel after random openings', { skip: (!ORVEL64 || !ORVEL32) && 'ORVEL64 or ORVEL32 is not set' }, async (t) => {
  const summary = await soak(t, ORVEL64, ORVEL32, 20, SEED + 100000);
  report(t, 'orvel64 against orvel', summary);
});

// 1200 plies without a repeated position are forced in, then the engines play on
// from there: every search starts more than a thousand plies into the game.
// Three different forced games for orvel64, one for orvel.
for (const [name, path, seeds] of [['orvel64', ORVEL64, [SEED, SEED + 1, SEED + 2]], ['orvel', ORVEL32, [SEED + 3]]]) {
  test(`${name} plays on after games of ${LONG_GAME_PLIES} plies`, { skip: !path && `the path of ${name} is not set` }, async (t) => {
    const results = [];
    for (const seed of seeds) {
      const opening = longGameWithoutRepetition(LONG_GAME_PLIES, seededRandom(seed));
      const engines = [new CecpEngine(path, { name: `${name} white` }), new CecpEngine(path, { name: `${name} black` })];
      let failed = true;
      let game;
      try {
        for (const engine of engines) await engine.start();
        game = await playGame(engines[0], engines[1], {
          timeControl: TIME_CONTROL, depth: 3, opening, maxPlies: LONG_GAME_PLIES + 40,
        });
        failed = false;
      } finally {
        await closeAll(engines, failed);
      }
      results.push({ seed, forced: opening.length, played: game.plies - opening.length, result: game.result, reason: game.reason });
      assert.ok(game.plies > opening.length, 'the engines made moves after the forced game');
    }
    report(t, `${name} long games`, results);
  });
}

// Games on the clock alone, no depth limit, past the end of the first period of
// 40 moves (or of a whole-game clock): the engine spends its time as the
// clocks allow, and the driver's clocks catch a loss on time.
test('orvel64 and orvel play fairymax on the clock', { skip: (!ORVEL64 && 'ORVEL64 is not set') || (!installed(FAIRYMAX) && 'fairymax is not installed') }, async (t) => {
  const matches = [
    [ORVEL64, 'orvel64', { mps: 40, baseSeconds: 60, incSeconds: 0 }],
    [ORVEL32 ?? ORVEL64, ORVEL32 ? 'orvel' : 'orvel64', { mps: 40, baseSeconds: 60, incSeconds: 0 }],
    // The whole game on one minute, never refilled: past move 40 as well.
    [ORVEL64, 'orvel64', { mps: 0, baseSeconds: 60, incSeconds: 0 }],
    [ORVEL32 ?? ORVEL64, ORVEL32 ? 'orvel' : 'orvel64', { mps: 0, baseSeconds: 60, incSeconds: 0 }],
  ];
  const games = await Promise.all(matches.map(async ([path, name, timeControl], index) => {
    const engines = [new CecpEngine(path, { name }), fairymax()];
    let failed = true;
    try {
      for (const engine of engines) await engine.start();
      const [white, black] = index % 2 === 0 ? engines : [engines[1], engines[0]];
      // Fairy-Max can overstep its clock in some endgames; that scores as its
      // loss on time. Only orvel's clock handling is under test here.
      const game = await playGame(white, black, { timeControl, maxPlies: SANITIZED ? 40 : 110, peers: [engines[1]] });
      failed = false;
      return { white: white.name, black: black.name, level: `${timeControl.mps} ${timeControl.baseSeconds / 60} 0`, result: game.result, reason: game.reason, plies: game.plies };
    } finally {
      await closeEngines(engines, failed);
    }
  }));
  report(t, 'games on the clock', games);
});
