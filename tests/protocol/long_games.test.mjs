// Games of thousands of plies through both protocols: every move of the game
// is played, the search works as in a short game, and "undo" and "remove"
// take moves back as in a short game.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chess, playCoordinate, longGameWithoutRepetition, seededRandom } from '../driver/index.mjs';
import { executables, startSession, runScript, SANITIZED, boards, rowsOf } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
// Well past a thousand plies, yet a whole game of them fits in a UCI line of
// under 16 KB.
const LONG_GAME_PLIES = 2000;
// Past the game record itself, which holds more plies than any legal game.
const BEYOND_THE_RECORD = 18400;
const SEARCH_DEPTH = SANITIZED ? 4 : 5;

const knightShuffle = (plies) => Array.from({ length: plies }, (_, i) => ['g1f3', 'g8f6', 'f3g1', 'f6g8'][i % 4]);
const longGame = longGameWithoutRepetition(LONG_GAME_PLIES, seededRandom(20261222)).slice(0, LONG_GAME_PLIES);

function fenAfter(moves) {
  const chess = new Chess();
  for (const move of moves) assert.ok(playCoordinate(chess, move), move);
  return chess.fen();
}

function legalAfter(fen, moves) {
  const chess = new Chess(fen);
  return moves.every((move) => playCoordinate(chess, move) !== null);
}


// The last thinking line "depth score time nodes move" of the output.
function lastThinkingLine(lines) {
  const thinking = lines.map((line) => /^(\d+) -?\d+ \d+ (\d+) (\S+)$/.exec(line)).filter(Boolean);
  assert.ok(thinking.length > 0, lines.slice(-20).join('\n'));
  const last = thinking.at(-1);
  return { depth: Number(last[1]), nodes: Number(last[2]), move: last[3] };
}

async function xboard(engine, lines) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-long-'));
  try {
    const result = await runScript(engine.path, ['xboard', ...lines, 'quit'], { cwd: folder, timeoutMs: 240000 * SLOW });
    assert.equal(result.code, 0);
    return result.lines;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The node counts of two searches of one position agree within a factor of
// two: a long game must not cut the search down to the quiescence search.
function assertSameWork(inGame, fresh, what) {
  assert.equal(inGame.depth, fresh.depth, what);
  assert.ok(inGame.nodes > fresh.nodes / 2 && inGame.nodes < fresh.nodes * 2,
    `${what}: ${inGame.nodes} nodes in the game, ${fresh.nodes} from the same position set up afresh`);
}

for (const engine of executables()) {
  test(`${engine.name}: an xboard game of ${LONG_GAME_PLIES} plies searches and takes back moves as a short one`, async () => {
    const fen = fenAfter(longGame);
    const searchLines = ['level 40 5 0', `sd ${SEARCH_DEPTH}`, 'go'];
    const lines = await xboard(engine, ['new', 'force', ...longGame.map((m) => `usermove ${m}`), ...searchLines]);
    const fresh = await xboard(engine, [`setboard ${fen}`, ...searchLines]);
    const inGame = lastThinkingLine(lines);
    assertSameWork(inGame, lastThinkingLine(fresh), fen);
    assert.ok(legalAfter(fen, [inGame.move]), `${fen}: ${inGame.move}`);

    // "undo" and "remove" at the end of the game print the board they go back to.
    const takeBack = await xboard(engine, ['new', 'force', ...longGame.map((m) => `usermove ${m}`), 'undo', 'remove', ...searchLines]);
    const printed = boards(takeBack);
    assert.equal(printed.length, LONG_GAME_PLIES + 3);
    assert.deepEqual(printed.at(-2), rowsOf(fenAfter(longGame.slice(0, -1))), 'after undo');
    assert.deepEqual(printed.at(-1), rowsOf(fenAfter(longGame.slice(0, -3))), 'after remove');
    const replies = takeBack.filter((line) => /^move \S+$/.test(line)).map((line) => line.slice(5));
    assert.equal(replies.length, 1);
    assert.ok(legalAfter(fenAfter(longGame.slice(0, -3)), replies), `reply ${replies[0]}`);
  });

  test(`${engine.name}: an xboard game past the end of the game record goes on`, async () => {
    const moves = [...knightShuffle(BEYOND_THE_RECORD), 'e2e4'];
    const searchLines = ['level 40 5 0', `sd ${SEARCH_DEPTH}`, 'go'];
    const lines = await xboard(engine, ['new', 'force', ...moves.map((m) => `usermove ${m}`), ...searchLines]);
    assert.equal(lines.filter((line) => line.startsWith('Illegal move')).length, 0);
    const fresh = await xboard(engine, [`setboard ${fenAfter(['e2e4'])}`, ...searchLines]);
    assertSameWork(lastThinkingLine(lines), lastThinkingLine(fresh), `${moves.length} plies`);
    const replies = lines.filter((line) => /^move \S+$/.test(line)).map((line) => line.slice(5));
    assert.equal(replies.length, 1);
    assert.ok(legalAfter(START, ['e2e4', replies[0]]), `black's reply ${replies[0]}`);
  });

  test(`${engine.name}: UCI plays every move of a position line of thousands of plies`, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-long-'));
    const session = startSession(engine.path, { cwd: folder });
    const search = async (position, goLine) => {
      const start = session.cursor;
      // From an empty table, so that the two searches compared do the same work.
      session.send('ucinewgame');
      session.send(position);
      session.send(goLine);
      await session.expect(/^bestmove /, 120000 * SLOW);
      const lines = session.lines.slice(start, session.cursor);
      const info = lines.filter((line) => line.startsWith('info depth') && !line.includes('lowerbound')).at(-1);
      return {
        best: lines.at(-1).split(' ')[1],
        infoStrings: lines.filter((line) => line.startsWith('info string')),
        depth: Number(/ depth (\d+)/.exec(info ?? '')?.[1]),
        nodes: Number(/ nodes (\d+)/.exec(info ?? '')?.[1]),
      };
    };
    try {
      session.send('uci');
      session.send('setoption name OwnBook value false');
      // The frozen search's node counts: the default search scores a position
      // met earlier in the game as a draw, and so does less work there.
      session.send('setoption name Classic value true');
      await session.expect(/^uciok$/);
      const cases = [
        // 2,400 knight moves back and forth, then 1. e4: Black is to move.
        { moves: [...knightShuffle(2400), 'e2e4'], fen: fenAfter(['e2e4']) },
        { moves: [...knightShuffle(2401)], fen: fenAfter(['g1f3']) },
        // A game of 2,000 plies without a repeated position.
        { moves: longGame, fen: fenAfter(longGame) },
      ];
      for (const c of cases) {
        const line = `position startpos moves ${c.moves.join(' ')}`;
        assert.ok(line.length < 16384, `${line.length} characters`);
        const inGame = await search(line, `go depth ${SEARCH_DEPTH}`);
        assert.deepEqual(inGame.infoStrings, [], `${c.moves.length} plies`);
        assert.ok(legalAfter(c.fen, [inGame.best]), `${c.moves.length} plies: bestmove ${inGame.best}`);
        const fresh = await search(`position fen ${c.fen}`, `go depth ${SEARCH_DEPTH}`);
        assertSameWork(inGame, fresh, c.fen);
      }
      session.send('quit');
      assert.equal(await session.waitExit(), 0);
    } finally {
      session.kill();
      rmSync(folder, { recursive: true, force: true });
    }
  });
}
