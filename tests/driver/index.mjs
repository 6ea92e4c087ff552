// The protocol test driver: engines as child processes, spoken to as a GUI does.
import { existsSync } from 'node:fs';
import { CecpEngine } from './cecp.mjs';
import { UciEngine } from './uci.mjs';

export { CecpEngine, parseFeatures } from './cecp.mjs';
export { UciEngine } from './uci.mjs';
export { EngineProcess, EngineProcessError } from './process.mjs';
export { playGame, runConcurrently, tally, GameFailure } from './match.mjs';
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
