// Setting up positions through both protocols: "setboard" (CECP) and
// "position fen" (UCI) accept the same positions, refuse the same ones, and
// both let the first move take en passant when the FEN names the square.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chess, playCoordinate } from '../driver/index.mjs';
import { executables, startSession, runScript, SANITIZED, boards, rowsOf } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const ILLEGAL_POSITION = 'tellusererror Illegal position';


const moveReplies = (lines) => lines.filter((line) => /^move \S+$/.test(line)).map((line) => line.slice(5));

function legalAfter(fen, moves) {
  const chess = new Chess(fen);
  return moves.every((move) => playCoordinate(chess, move) !== null);
}

// An xboard session on a whole script in an empty folder (no book.bin).
async function xboard(engine, lines) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-positions-'));
  try {
    const result = await runScript(engine.path, ['xboard', ...lines, 'quit'], { cwd: folder, timeoutMs: 60000 * SLOW });
    assert.equal(result.code, 0);
    return result.lines;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A UCI session in an empty folder; `run` gets a function that sends a
// line and waits for the line matching `until` (or sends a "go" and returns
// its best move), and the session.
async function uci(engine, run) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-positions-'));
  const session = startSession(engine.path, { cwd: folder });
  try {
    session.send('uci');
    await session.expect(/^uciok$/);
    const go = async (position, goLine = 'go depth 3') => {
      const start = session.cursor;
      session.send(position);
      session.send(goLine);
      const best = (await session.expect(/^bestmove /, 30000 * SLOW)).split(' ')[1];
      return { best, lines: session.lines.slice(start, session.cursor) };
    };
    await run(go, session);
    session.send('quit');
    assert.equal(await session.waitExit(), 0);
  } finally {
    session.kill();
    rmSync(folder, { recursive: true, force: true });
  }
}

// Positions whose best (or only) move is an en passant capture, and one whose
// field names no double step that fits the board.
const EN_PASSANT_CASES = [
  // The only legal move: without it Black would be checkmated.
  { fen: '8/8/2K5/4k3/3Pp3/1B6/5Q2/8 b - d3 0 1', move: 'e4d3' },
  { fen: '8/5q2/1b6/3pP3/4K3/2k5/8/8 w - d6 0 1', move: 'e5d6' },
  // The field names a square no pawn has passed: no en passant, and Black
  // is checkmated.
  { fen: '8/8/2K5/4k3/3Pp3/1B6/5Q2/8 b - c3 0 1', move: null },
  { fen: '8/8/2K5/4k3/3Pp3/1B6/5Q2/8 b - - 0 1', move: null },
];

// Positions no legal game reaches: refused by both protocols.
const ILLEGAL_FENS = [
  '8/8/8/3kK3/8/8/8/8 w - - 0 1', // kings side by side: the side not to move in check
  '4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', // Black, not to move, in check
  '4k3/8/8/8/8/8/4r3/4K3 b - - 0 1', // White, not to move, in check
  'P3k3/8/8/8/8/8/8/4K3 w - - 0 1', // a white pawn on the last rank
  '4k3/8/8/8/8/8/8/4K2P w - - 0 1', // ... on the first rank
  '4k2p/8/8/8/8/8/8/4K3 b - - 0 1', // a black pawn on rank 8
  '4k3/8/8/8/8/8/8/p3K3 b - - 0 1', // ... on rank 1
];

// Legal positions with long placement fields (71 characters is the most).
const LONG_FENS = [
  'r1b1k1n1/1p1p1p1p/p1p1p1p1/1n1b1q1r/R1Q1B1N1/1P1P1P1P/P1P1P1P1/1N1B1K1R w - - 0 20',
  'k1n1b1r1/1p1p1p1p/p1p1p1p1/1q1r1b1n/N1B1R1Q1/P1P1P1P1/1P1P1P1P/K1N1B1R1 b - - 0 1',
  '1r1b1n1k/p1p1p1p1/1p1p1p1p/1n1b1q1r/1N1B1Q1R/P1P1P1P1/1P1P1P1P/1R1B1N1K w - - 3 30',
];

for (const engine of executables()) {
  test(`${engine.name}: after a FEN with an en passant square the first move may take en passant`, async () => {
    for (const c of EN_PASSANT_CASES) {
      const lines = await xboard(engine, [`setboard ${c.fen}`, 'level 40 5 0', 'sd 3', 'go']);
      assert.deepEqual(moveReplies(lines), c.move ? [c.move] : [], `xboard: ${c.fen}`);
      if (c.move) {
        // The move the opponent gives is taken as well.
        const played = await xboard(engine, [`setboard ${c.fen}`, 'force', `usermove ${c.move}`]);
        assert.equal(played.filter((line) => line.startsWith('Illegal move')).length, 0, c.fen);
        assert.equal(boards(played).length, 2, c.fen);
      }
    }
    await uci(engine, async (go) => {
      for (const c of EN_PASSANT_CASES) {
        const { best } = await go(`position fen ${c.fen}`);
        assert.equal(best, c.move ?? '0000', `uci: ${c.fen}`);
      }
    });
  });

  test(`${engine.name}: both protocols refuse the same illegal positions and keep the game`, async () => {
    const lines = await xboard(engine, [
      'new', 'force', 'usermove e2e4',
      ...ILLEGAL_FENS.map((fen) => `setboard ${fen}`),
      'usermove e7e5', 'level 40 5 0', 'sd 2', 'go',
    ]);
    assert.equal(lines.filter((line) => line === ILLEGAL_POSITION).length, ILLEGAL_FENS.length);
    const printed = boards(lines);
    assert.equal(printed.length, 3, 'the board after e2e4 and after e7e5, nothing between');
    const replies = moveReplies(lines);
    assert.equal(replies.length, 1);
    assert.ok(legalAfter(new Chess().fen(), ['e2e4', 'e7e5', replies[0]]), `move ${replies[0]}`);

    await uci(engine, async (go) => {
      for (const fen of ILLEGAL_FENS) {
        const { best, lines: uciLines } = await go(`position startpos moves e2e4\nposition fen ${fen}`, 'go depth 2');
        assert.ok(uciLines.includes(`info string illegal position: ${fen}`), `${fen}\n${uciLines.join('\n')}`);
        // The search runs on the game of the command before.
        assert.ok(legalAfter(new Chess().fen(), ['e2e4', best]), `${fen}: bestmove ${best}`);
      }
    });
  });

  test(`${engine.name}: FENs with long placement fields are read by both protocols`, async () => {
    for (const fen of LONG_FENS) {
      const lines = await xboard(engine, [`setboard ${fen}`]);
      assert.deepEqual(boards(lines), [rowsOf(fen)], fen);
    }
    await uci(engine, async (go) => {
      for (const fen of LONG_FENS) {
        const { best, lines } = await go(`position fen ${fen}`, 'go depth 2');
        assert.deepEqual(lines.filter((line) => line.startsWith('info string')), [], fen);
        assert.ok(legalAfter(fen, [best]), `${fen}: bestmove ${best}`);
        // With moves after it, and blanks between the fields.
        const spaced = fen.split(' ').join('   ');
        const first = best;
        const answer = await go(`position fen  ${spaced}  moves ${first}`, 'go depth 2');
        assert.deepEqual(answer.lines.filter((line) => line.startsWith('info string')), [], spaced);
        assert.ok(legalAfter(fen, [first, answer.best]), `${fen} ${first}: bestmove ${answer.best}`);
      }
    });
  });
}
