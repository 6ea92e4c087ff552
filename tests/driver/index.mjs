// The protocol test driver: engines as child processes, spoken to as a GUI does.
import { existsSync } from 'node:fs';
import { CecpEngine } from './cecp.mjs';
import { UciEngine } from './uci.mjs';

export { CecpEngine, parseFeatures } from './cecp.mjs';
export { UciEngine } from './uci.mjs';
export { EngineProcess, EngineProcessError } from './process.mjs';
import { playGame, runConcurrently, tally } from './match.mjs';
import { randomOpening, seededRandom } from './rules.mjs';

export { playGame, runConcurrently, tally, GameFailure } from './match.mjs';
export { backRank960, startFen960, Chess960Game } from './chess960.mjs';
export {
  Chess, START_FEN, playCoordinate, coordinateOf, gameOutcome, seededRandom, randomOpening, longGameWithoutRepetition,
} from './rules.mjs';

export const FAIRYMAX = '/usr/games/fairymax';
export const STOCKFISH = '/usr/games/stockfish';

export function installed(path) {
  return Boolean(path) && existsSync(path);
}

// Debian's Fairy-Max 5.0b stops on commands it did not ask for, "result" among them.
export function fairymax(options = {}) {
  return new CecpEngine(FAIRYMAX, { name: 'fairymax', sendResult: false, ...options });
}

// Stockfish at its weakest unless told otherwise.
export function stockfish(options = {}) {
  return new UciEngine(STOCKFISH, {
    name: 'stockfish',
    ...options,
    setoptions: { Threads: 1, Hash: 16, 'Skill Level': 0, ...(options.setoptions ?? {}) },
  });
}

// Ends engines after a test: "quit" and the exit status of each when all went
// well, or at once (SIGKILL) after a failure, so no process outlives the test.
export async function closeEngines(engines, failed) {
  const exits = [];
  for (const engine of engines) {
    if (!engine?.process) continue;
    if (failed) engine.process.kill();
    else exits.push({ name: engine.name, ...(await engine.quit()) });
  }
  return exits;
}

// Plays `count` games between fresh processes from makeFirst and makeSecond, at
// most four at a time, colours alternating, each after two random opening
// plies (seeded with seed + the game's number). gameOptions go to playGame;
// with secondIsPeer the second engine is an opponent only, whose time losses
// score as lost games, not as faults. checkExit sees the exit of every engine
// that quit after its game. Each game and the tally are logged through
// t.diagnostic; returns the tally.
export async function playMatch(t, makeFirst, makeSecond, count, { seed, secondIsPeer = false, checkExit, ...gameOptions }) {
  const games = await runConcurrently(count, 4, async (index) => {
    const engines = [makeFirst(), makeSecond()];
    let failed = true;
    try {
      for (const engine of engines) await engine.start();
      const [white, black] = index % 2 === 0 ? engines : [engines[1], engines[0]];
      const opening = randomOpening(2, seededRandom(seed + index));
      const game = await playGame(white, black, { ...gameOptions, opening, peers: secondIsPeer ? [engines[1]] : [] });
      t.diagnostic(`${white.name} - ${black.name}: ${game.result} (${game.reason}, ${game.plies} plies)`);
      failed = false;
      return game;
    } finally {
      const exits = await closeEngines(engines, failed);
      for (const exit of exits) checkExit(exit);
    }
  });
  const summary = tally(games);
  t.diagnostic(`summary: ${JSON.stringify(summary)}`);
  return summary;
}
