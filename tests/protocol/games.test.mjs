// Short games through the xboard protocol: Orvel against itself, against its
// other build and against Fairy-Max, every move checked with chess.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CecpEngine, fairymax, installed, FAIRYMAX, closeEngines, playGame, runConcurrently, tally, randomOpening, seededRandom,
} from '../driver/index.mjs';

const ORVEL64 = process.env.ORVEL64;
const ORVEL32 = process.env.ORVEL32;
const SANITIZED = process.env.ORVEL_SANITIZED === '1';

const TIME_CONTROL = { mps: 40, baseSeconds: 60, incSeconds: 0 };
const DEPTH = SANITIZED ? 3 : 4;
const MAX_PLIES = 300;

function orvel(path, name) {
  return new CecpEngine(path, { name });
}

// Plays `count` games between fresh processes of the two engines, colours
// alternating, each after two random opening plies; checks both exit cleanly.
async function playMatch(t, makeFirst, makeSecond, count, options = {}) {
  const games = await runConcurrently(count, 4, async (index) => {
    const engines = [makeFirst(), makeSecond()];
    let failed = true;
    try {
      for (const engine of engines) await engine.start();
      const [white, black] = index % 2 === 0 ? engines : [engines[1], engines[0]];
      const opening = randomOpening(2, seededRandom(1000 + index));
      const game = await playGame(white, black, {
        timeControl: TIME_CONTROL, depth: options.depth ?? DEPTH, opening, maxPlies: MAX_PLIES,
      });
      t.diagnostic(`${white.name} - ${black.name}: ${game.result} (${game.reason}, ${game.plies} plies)`);
      failed = false;
      return game;
    } finally {
      const exits = await closeEngines(engines, failed);
      for (const exit of exits) {
        if (!exit.name.startsWith('fairymax')) assert.deepEqual([exit.code, exit.signal], [0, null], `${exit.name} exit`);
      }
    }
  });
  const summary = tally(games);
  t.diagnostic(`summary: ${JSON.stringify(summary)}`);
  return summary;
}

test('orvel64 plays itself', { skip: !ORVEL64 && 'ORVEL64 is not set' }, async (t) => {
  const summary = await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL64, 'orvel64'), SANITIZED ? 2 : 4);
  assert.ok(summary.plies > 0);
});

test('orvel64 plays the 32-bit orvel', { skip: (!ORVEL64 || !ORVEL32) && 'ORVEL64 or ORVEL32 is not set' }, async (t) => {
  await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL32, 'orvel'), 2);
});

test('orvel64 plays fairymax', { skip: (!ORVEL64 && 'ORVEL64 is not set') || (!installed(FAIRYMAX) && 'fairymax is not installed') }, async (t) => {
  await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => fairymax(), 2);
});
