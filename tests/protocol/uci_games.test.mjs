// Games in UCI mode, refereed move by move with chess.js: Orvel against
// itself, against its 32-bit build and against Stockfish at its weakest,
// on real clocks (no illegal move, no time loss, clean exit).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  UciEngine, stockfish, installed, STOCKFISH, closeEngines, playGame, runConcurrently, tally, randomOpening,
  seededRandom,
} from '../driver/index.mjs';

const ORVEL64 = process.env.ORVEL64;
const ORVEL32 = process.env.ORVEL32;
const SANITIZED = process.env.ORVEL_SANITIZED === '1';
const MAX_PLIES = 240;

function orvel(path, name) {
  return new UciEngine(path, { name, setoptions: { Hash: 16 } });
}

// `count` games between fresh processes, colours alternating, each after
// two random opening plies; every engine must exit with status 0. With peer
// set, the second engine is an opponent only: its time losses score as lost
// games, not as faults.
async function playMatch(t, makeFirst, makeSecond, count, timeControl, peer = false) {
  const games = await runConcurrently(count, 4, async (index) => {
    const engines = [makeFirst(), makeSecond()];
    let failed = true;
    try {
      for (const engine of engines) await engine.start();
      const [white, black] = index % 2 === 0 ? engines : [engines[1], engines[0]];
      const opening = randomOpening(2, seededRandom(2000 + index));
      const game = await playGame(white, black, { timeControl, opening, maxPlies: MAX_PLIES, peers: peer ? [engines[1]] : [] });
      t.diagnostic(`${white.name} - ${black.name}: ${game.result} (${game.reason}, ${game.plies} plies)`);
      failed = false;
      return game;
    } finally {
      const exits = await closeEngines(engines, failed);
      for (const exit of exits) assert.deepEqual([exit.code, exit.signal], [0, null], `${exit.name} exit`);
    }
  });
  const summary = tally(games);
  t.diagnostic(`summary: ${JSON.stringify(summary)}`);
  return summary;
}

// Sudden death with an increment, and a repeating period with movestogo.
// The engine shares out whatever time it has, so the sanitizer build plays on
// the same clocks (only fewer games).
const INCREMENT = { mps: 0, baseSeconds: 8, incSeconds: 0.1 };
const PERIOD = { mps: 20, baseSeconds: 5, incSeconds: 0 };

test('orvel64 plays itself in UCI mode', { skip: !ORVEL64 && 'ORVEL64 is not set' }, async (t) => {
  const summary = await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL64, 'orvel64'), 2, INCREMENT);
  assert.ok(summary.plies > 0);
});

test('orvel64 plays the 32-bit orvel in UCI mode', { skip: (!ORVEL64 || !ORVEL32) && 'ORVEL64 or ORVEL32 is not set' },
  async (t) => {
    await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL32, 'orvel'), 2, PERIOD);
  });

test('orvel64 plays stockfish in UCI mode',
  { skip: (!ORVEL64 && 'ORVEL64 is not set') || (!installed(STOCKFISH) && 'stockfish is not installed') },
  async (t) => {
    await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => stockfish(), SANITIZED ? 2 : 4, INCREMENT, true);
    await playMatch(t, () => orvel(ORVEL64, 'orvel64'), () => stockfish(), 2, PERIOD, true);
  });
