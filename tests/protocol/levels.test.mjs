// Strength levels of the default search through both protocols and
// both builds: a game at a level is the same game again with the same seed
// and another one in the next game, the level takes time like thought but
// answers a forced move at once, and analysis stays at full strength.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cecpSession, executables, SANITIZED, uciSession } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const PLIES = 8;

function withFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-levels-'));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// The engine plays both sides of PLIES plies from the start at its level.
async function uciGame(session, go) {
  const moves = [];
  session.send('ucinewgame');
  for (let i = 0; i < PLIES; i++) {
    session.send(`position startpos${moves.length ? ` moves ${moves.join(' ')}` : ''}`);
    session.send(go);
    const line = await session.expect(/^bestmove /, 20000 * SLOW);
    moves.push(line.split(' ')[1]);
  }
  return moves.join(' ');
}

// The move's time is ample for the level's node budget (a few ms), so the
// budget, not the clock, ends every search and a seed replays its game even
// on a busy machine under the sanitizers (40 ms, 20 after the margin, did not).
async function cecpGame(session) {
  const moves = [];
  for (const line of ['new', 'force', 'st 0.4']) session.send(line);
  for (let i = 0; i < PLIES; i++) {
    session.send('go');
    const line = await session.expect(/^move /, 20000 * SLOW);
    moves.push(line.split(' ')[1]);
    session.send('force');
  }
  return moves.join(' ');
}

for (const engine of executables()) {
  test(`${engine.name}: a level's games repeat with the seed and differ from game to game (UCI and CECP)`, withFolder(async (folder) => {
    const uci = await uciSession(engine, folder);
    const cecp = await cecpSession(engine, folder);
    try {
      for (const line of ['UCI_LimitStrength value true', 'UCI_Elo value 1000', 'LevelSeed value 5']) {
        uci.send(`setoption name ${line}`);
      }
      for (const line of ['UCI_LimitStrength=1', 'UCI_Elo=1000', 'LevelSeed=5']) cecp.send(`option ${line}`);
      // Rows: the protocol's game, run three times: the seed set again
      // before the second, nothing before the third (the next game).
      const rows = [
        ['UCI', () => uciGame(uci, 'go movetime 400'), () => uci.send('setoption name LevelSeed value 5')],
        ['CECP', () => cecpGame(cecp), () => cecp.send('option LevelSeed=5')],
      ];
      for (const [name, play, reseed] of rows) {
        const first = await play();
        reseed();
        const again = await play();
        const next = await play();
        assert.equal(again, first, `${name}: the same seed, the same game`);
        assert.notEqual(next, first, `${name}: the next game is another one`);
      }
    } finally {
      uci.send('quit');
      cecp.send('quit');
      await uci.waitExit();
      await cecp.waitExit();
    }
  }));

  test(`${engine.name}: a level takes time on a real choice, none on a forced move; analysis is full strength`, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      for (const line of ['UCI_LimitStrength value true', 'UCI_Elo value 800']) session.send(`setoption name ${line}`);
      // Rows: the position, the least and the most milliseconds the engine
      // reports for the move at one second a move.
      const rows = [
        ['startpos moves e2e4 e7e5 g1f3', 100, 900],
        ['fen 3R4/8/8/k7/8/8/1r6/r6K w - - 0 1', 0, 50],
      ];
      for (const [position, least, most] of rows) {
        session.send(`position ${position}`);
        session.send('go movetime 1000');
        await session.expect(/^bestmove /, 20000 * SLOW);
        const info = session.lines.slice(0, session.cursor).filter((line) => line.startsWith('info depth'));
        const time = Number(/ time (\d+)/.exec(info[info.length - 1])[1]);
        assert.ok(time >= least && (SANITIZED || time <= most), `${position}: ${time} ms`);
      }
      // Analysis ("go infinite") is the full search: it goes deeper than
      // any level's budget allows.
      session.send('position startpos moves e2e4 e7e5 g1f3');
      session.send('go infinite');
      await session.expect(/^info depth 12 /, 30000 * SLOW);
      session.send('stop');
      await session.expect(/^bestmove /, 10000 * SLOW);
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));
}
