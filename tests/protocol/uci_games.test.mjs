// Games in UCI mode, refereed move by move with chess.js: Orvel against
// itself, against its 32-bit build and against Stockfish at its weakest,
// on real clocks (no illegal move, no loss on time beyond a margin for a
// busy machine, clean exit).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  UciEngine, stockfish, installed, STOCKFISH, playMatch,
} from '../driver/index.mjs';

const ORVEL64 = process.env.ORVEL64;
const ORVEL32 = process.env.ORVEL32;
const SANITIZED = process.env.ORVEL_SANITIZED === '1';
const MAX_PLIES = 240;

function orvel(path, name) {
  return new UciEngine(path, { name, setoptions: { Hash: 16 } });
}

// Games on real clocks; every engine must quit with status 0. With peer set,
// the second engine is an opponent only. A move more than 2 s past the
// clock loses on time: less than that is a busy machine's scheduling (the
// clock's own rules are checked in the unit tests and resent_commands).
function playClockMatch(t, makeFirst, makeSecond, count, timeControl, peer = false) {
  return playMatch(t, makeFirst, makeSecond, count, {
    seed: 2000, secondIsPeer: peer, timeControl, maxPlies: MAX_PLIES, timeMarginMs: 2000,
    checkExit: (exit) => assert.deepEqual([exit.code, exit.signal], [0, null], `${exit.name} exit`),
  });
}

// Sudden death with an increment, and a repeating period with movestogo.
// The engine shares out whatever time it has, so the sanitizer build plays on
// the same clocks (only fewer games).
const INCREMENT = { mps: 0, baseSeconds: 8, incSeconds: 0.1 };
const PERIOD = { mps: 20, baseSeconds: 5, incSeconds: 0 };

test('orvel64 plays itself in UCI mode', { skip: !ORVEL64 && 'ORVEL64 is not set' }, async (t) => {
  const summary = await playClockMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL64, 'orvel64'), 2, INCREMENT);
  assert.ok(summary.plies > 0);
});

test('orvel64 plays the 32-bit orvel in UCI mode', { skip: (!ORVEL64 || !ORVEL32) && 'ORVEL64 or ORVEL32 is not set' },
  async (t) => {
    await playClockMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL32, 'orvel'), 2, PERIOD);
  });

test('orvel64 plays stockfish in UCI mode',
  { skip: (!ORVEL64 && 'ORVEL64 is not set') || (!installed(STOCKFISH) && 'stockfish is not installed') },
  async (t) => {
    await playClockMatch(t, () => orvel(ORVEL64, 'orvel64'), () => stockfish(), SANITIZED ? 2 : 4, INCREMENT, true);
    await playClockMatch(t, () => orvel(ORVEL64, 'orvel64'), () => stockfish(), 2, PERIOD, true);
  });
