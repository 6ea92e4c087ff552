// Short games through the xboard protocol: Orvel against itself, against its
// other build and against Fairy-Max, every move checked with chess.js.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CecpEngine, fairymax, installed, FAIRYMAX, closeEngines, playGame, playMatch,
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

// Games at TIME_CONTROL and a depth limit; orvel must quit cleanly after each
// (Fairy-Max's exit is not its concern). options.peer: the second engine is an
// opponent only.
function playShortMatch(t, makeFirst, makeSecond, count, options = {}) {
  return playMatch(t, makeFirst, makeSecond, count, {
    seed: 1000, secondIsPeer: options.peer ?? false,
    timeControl: TIME_CONTROL, depth: options.depth ?? DEPTH, maxPlies: MAX_PLIES,
    checkExit: (exit) => {
      if (!exit.name.startsWith('fairymax')) assert.deepEqual([exit.code, exit.signal], [0, null], `${exit.name} exit`);
    },
  });
}

test('orvel64 plays itself', { skip: !ORVEL64 && 'ORVEL64 is not set' }, async (t) => {
  const summary = await playShortMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL64, 'orvel64'), SANITIZED ? 2 : 4);
  assert.ok(summary.plies > 0);
});

test('orvel64 plays the 32-bit orvel', { skip: (!ORVEL64 || !ORVEL32) && 'ORVEL64 or ORVEL32 is not set' }, async (t) => {
  await playShortMatch(t, () => orvel(ORVEL64, 'orvel64'), () => orvel(ORVEL32, 'orvel'), 2);
});

test('orvel64 plays fairymax', { skip: (!ORVEL64 && 'ORVEL64 is not set') || (!installed(FAIRYMAX) && 'fairymax is not installed') }, async (t) => {
  await playShortMatch(t, () => orvel(ORVEL64, 'orvel64'), () => fairymax(), 2, { peer: true });
});

// A stand-in engine that misbehaves on request, so the referee is seen to stop
// a game for each fault the games above must not show.
const FAULTY_ENGINE = `
const fault = process.argv[1];
require('node:readline').createInterface({ input: process.stdin }).on('line', (line) => {
  if (line === 'protover 2') console.log('feature usermove=1 done=1');
  if (line === 'quit') process.exit(0);
  if (line !== 'go' && !line.startsWith('usermove ')) return;
  if (fault === 'illegal') console.log('move e2e5');
  if (fault === 'slow') setTimeout(() => console.log('move e2e4'), 1500);
  if (fault === 'dies') process.exit(3);
});`;

test('the referee stops a game at an illegal move, a loss on time and a dead engine', async () => {
  const cases = [
    ['illegal', /illegal move "e2e5"/],
    ['slow', /lost on time/],
    ['dies', /exited while waiting for its move \(exit status 3\)/],
  ];
  for (const [fault, message] of cases) {
    const engines = [fault, 'none'].map((mode) => new CecpEngine(process.execPath, { name: `faulty ${mode}`, args: ['-e', FAULTY_ENGINE, mode] }));
    try {
      for (const engine of engines) await engine.start();
      await assert.rejects(
        playGame(engines[0], engines[1], { timeControl: { mps: 40, baseSeconds: 1, incSeconds: 0 } }),
        message,
      );
    } finally {
      await closeEngines(engines, true);
    }
  }
});

test('an opponent that oversteps its clock loses on time; the game is not a fault', async () => {
  const engines = ['slow', 'none'].map((mode) => new CecpEngine(process.execPath, { name: `faulty ${mode}`, args: ['-e', FAULTY_ENGINE, mode] }));
  try {
    for (const engine of engines) await engine.start();
    const game = await playGame(engines[0], engines[1], { timeControl: { mps: 40, baseSeconds: 1, incSeconds: 0 }, peers: [engines[0]] });
    assert.deepEqual([game.result, game.reason, game.plies], ['0-1', 'faulty slow lost on time', 0]);
  } finally {
    await closeEngines(engines, true);
  }
});
