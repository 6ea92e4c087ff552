// UCI mode through the real executables: handshake, positions, limits, and
// stopping a search from standard input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chess, playCoordinate } from '../driver/index.mjs';
import { executables, startSession, runScript, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

async function handshake(session) {
  session.send('uci');
  await session.expect(/^uciok$/);
  // Searches from the opening too, whatever book.bin the folder holds.
  session.send('setoption name OwnBook value false');
  session.send('isready');
  await session.expect(/^readyok$/);
}

// Sends `go ...` and returns the info lines and the best move.
async function search(session, goLine, timeoutMs = 20000 * SLOW) {
  const start = session.cursor;
  session.send(goLine);
  const last = await session.expect(/^bestmove /, timeoutMs);
  const lines = session.lines.slice(start, session.cursor);
  return { info: lines.filter((line) => line.startsWith('info ')), best: last.split(' ')[1] };
}

// True when the moves can be played one after the other from the position.
function legalLine(fen, moves) {
  const chess = new Chess(fen);
  return moves.every((move) => playCoordinate(chess, move) !== null);
}

const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

for (const engine of executables()) {
  test(`${engine.name}: handshake, options and quit`, async () => {
    const result = await runScript(engine.path, [
      'uci',
      'isready',
      'setoption name Hash value 16',
      'setoption name Clear Hash',
      'setoption name OwnBook value false',
      'isready',
      'ucinewgame',
      'quit',
    ]);
    assert.equal(result.code, 0);
    const lines = result.lines;
    const uciok = lines.indexOf('uciok');
    assert.ok(uciok > 0, lines.join('\n'));
    const identity = lines.slice(lines.indexOf('id name Orvel 0203 LX'), uciok + 1);
    assert.equal(identity[0], 'id name Orvel 0203 LX');
    assert.match(identity[1], /^id author \S/);
    assert.deepEqual(identity.slice(2), [
      `option name Hash type spin default 64 min 1 max ${engine.name === 'orvel' ? 2047 : 33554432}`,
      'option name Clear Hash type button',
      'option name OwnBook type check default true',
      'option name Ponder type check default false',
      'option name Threads type spin default 1 min 1 max 64',
      'option name MultiPV type spin default 1 min 1 max 64',
      'option name Move Overhead type spin default 10 min 0 max 5000',
      'option name SyzygyPath type string default <empty>',
      'option name SyzygyProbeLimit type spin default 7 min 0 max 7',
      'option name UCI_ShowWDL type check default false',
      'option name UCI_LimitStrength type check default false',
      'option name UCI_Elo type spin default 2400 min 800 max 2400',
      'option name Skill Level type spin default 20 min 0 max 20',
      'option name LevelSeed type spin default 0 min 0 max 2147483647',
      'option name BookFile type string default book.bin',
      'option name BookVariety type check default false',
      'option name UCI_Chess960 type check default false',
      'option name Classic type check default false',
      'option name EvalFile type string default <built-in>',
      'uciok',
    ]);
    assert.deepEqual(lines.slice(uciok + 1).filter((line) => line !== ''), ['readyok', 'readyok']);
  });

  test(`${engine.name}: fixed-depth search after moves, without board printouts`, async () => {
    const session = startSession(engine.path);
    try {
      await handshake(session);
      session.send('position startpos moves e2e4 e7e5');
      const { info, best } = await search(session, 'go depth 3');
      assert.match(best, MOVE);
      const depths = info.filter((line) => !line.includes('lowerbound')).map((line) => Number(line.split(' ')[2]));
      assert.deepEqual(depths, [1, 2, 3]);
      for (const line of info) {
        assert.match(line, /^info depth \d+ score cp -?\d+( lowerbound)? nodes \d+ nps \d+ time \d+ pv [a-h][1-8][a-h][1-8][qrbn]?( [a-h][1-8][a-h][1-8][qrbn]?)*$/);
      }
      // The last completed iteration's move is the one played.
      const lastPv = info.filter((line) => !line.includes('lowerbound')).at(-1).split(' pv ')[1].split(' ');
      assert.equal(lastPv[0], best);
      assert.ok(legalLine(START, ['e2e4', 'e7e5', best]), `${best} is legal`);
      const afterHandshake = session.lines.slice(session.lines.indexOf('uciok'));
      assert.deepEqual(afterHandshake.filter((line) => line.startsWith('#') || line.startsWith('depth')), []);
      session.send('quit');
      assert.equal(await session.waitExit(), 0);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: every principal variation is a legal line`, async () => {
    const session = startSession(engine.path);
    try {
      await handshake(session);
      const positions = [
        'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
        'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3',
        '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
        '8/P7/8/8/8/8/p7/K1k5 w - - 0 1',
      ];
      for (const fen of positions) {
        session.send(`position fen ${fen}`);
        const { info, best } = await search(session, `go depth ${SANITIZED ? 5 : 7}`);
        assert.ok(info.length > 0, fen);
        for (const line of info) {
          const pv = line.split(' pv ')[1].split(' ');
          assert.ok(legalLine(fen, pv), `${fen}: ${line}`);
        }
        assert.ok(legalLine(fen, [best]), `${fen}: bestmove ${best}`);
      }
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: illegal moves and bad positions are reported, the rest of the line ignored`, async () => {
    const session = startSession(engine.path);
    try {
      await handshake(session);
      const cases = [
        ['position startpos moves e2e4 e2e4 d2d4', 'info string illegal move: e2e4'],
        ['position startpos moves e2e5', 'info string illegal move: e2e5'],
        ['position startpos moves e1g1', 'info string illegal move: e1g1'],
        ['position startpos moves e2e4 zz', 'info string illegal move: zz'],
        ['position fen 8/8/8/8/8/8/8/8 w - - 0 1', /^info string illegal position/],
        ['position fen rnbqkbnr/pppppppp w KQkq - 0 1 moves e2e4', /^info string illegal position/],
        ['position fen 4k3/8/8/8/8/8/8/4K2P w - - 0 1', /^info string illegal position/],
        ['position fen 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1', /^info string illegal position/],
      ];
      for (const [command, reply] of cases) {
        session.send(command);
        const line = await session.expect(/^info string/);
        if (typeof reply === 'string') assert.equal(line, reply, command);
        else assert.match(line, reply, command);
      }
      // Windows line ends, and a line longer than any command, which is dropped.
      session.send('isready\r');
      await session.expect(/^readyok$/);
      session.send(`position startpos moves ${'e2e4 '.repeat(10000)}`);
      session.send('isready');
      assert.equal(await session.expect(/^(readyok|info string)/), 'readyok');
      // A game of 1,100 plies is played whole: White is to move again.
      session.send(`position startpos moves ${'g1f3 g8f6 f3g1 f6g8 '.repeat(275)}`);
      const shuffled = await search(session, 'go depth 3');
      assert.ok(legalLine(START, [shuffled.best]), `bestmove ${shuffled.best}`);
      assert.deepEqual(shuffled.info.filter((line) => line.startsWith('info string')), []);
      // After "e2e4 e2e4 d2d4" only e2e4 stands: Black is to move.
      session.send('position startpos moves e2e4 e2e4 d2d4');
      await session.expect(/^info string/);
      const { best } = await search(session, 'go depth 2');
      assert.match(best, /^[a-h][78]/);
      session.send('isready');
      await session.expect(/^readyok$/);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: special moves and positions`, async () => {
    const session = startSession(engine.path);
    try {
      await handshake(session);
      // En passant right after a FEN that names the square.
      session.send('position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves e5f6 g8f6');
      session.send('isready');
      assert.equal(await session.expect(/^(readyok|info string)/), 'readyok');
      // Castling, then a promotion by the search.
      session.send('position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1');
      session.send('isready');
      assert.equal(await session.expect(/^(readyok|info string)/), 'readyok');
      session.send('position fen 8/P7/8/8/8/8/8/k1K5 w - - 0 1');
      assert.equal((await search(session, 'go depth 4')).best, 'a7a8q');
      // Checkmated and stalemated side to move: no move to play.
      session.send('position startpos moves f2f3 e7e5 g2g4 d8h4');
      const mated = await search(session, 'go depth 3');
      assert.equal(mated.best, '0000');
      assert.deepEqual(mated.info, ['info depth 0 score mate 0']);
      session.send('position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1');
      const stalemate = await search(session, 'go depth 3');
      assert.equal(stalemate.best, '0000');
      assert.deepEqual(stalemate.info, ['info depth 0 score cp 0']);
      // A mate in one is found and scored as a won position.
      session.send('position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
      const mate = await search(session, 'go depth 3');
      assert.equal(mate.best, 'd1d8');
      assert.match(mate.info.at(-1), / score mate 1 /);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: go infinite answers isready while searching and stops on stop`, async () => {
    const session = startSession(engine.path);
    try {
      await handshake(session);
      session.send('position startpos');
      session.send('go infinite');
      await new Promise((resolve) => setTimeout(resolve, 300));
      session.send('isready');
      await session.expect(/^readyok$/, 2000 * SLOW);
      assert.deepEqual(session.lines.filter((line) => line.startsWith('bestmove')), []);
      // An infinite search does not end by itself.
      await new Promise((resolve) => setTimeout(resolve, 700));
      assert.deepEqual(session.lines.filter((line) => line.startsWith('bestmove')), []);
      const stopped = Date.now();
      session.send('stop');
      const best = await session.expect(/^bestmove /, 2000 * SLOW);
      assert.ok(Date.now() - stopped < 1000 * SLOW, 'bestmove promptly after stop');
      assert.match(best.split(' ')[1], MOVE);
      // Commands sent during the search are handled afterwards, in order.
      session.send('go infinite');
      session.send('position startpos moves e2e4');
      session.send('stop');
      await session.expect(/^bestmove [a-h]/, 2000 * SLOW);
      session.send('go depth 1');
      const reply = (await session.expect(/^bestmove /)).split(' ')[1];
      assert.ok(legalLine(START, ['e2e4', reply]), `${reply} answers e2e4`);
      session.send('go infinite');
      await new Promise((resolve) => setTimeout(resolve, 200));
      session.send('quit');
      await session.expect(/^bestmove /, 2000 * SLOW);
      assert.equal(await session.waitExit(2000 * SLOW), 0);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: the book answers at once unless OwnBook is off; go infinite searches`, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-uci-'));
    // One entry: e2e4 from the initial position.
    const entry = Buffer.alloc(16);
    entry.writeBigUInt64BE(0x463b96181691fc9cn, 0);
    entry.writeUInt16BE(0x031c, 8);
    entry.writeUInt16BE(1, 10);
    writeFileSync(join(folder, 'book.bin'), entry);
    const session = startSession(engine.path, { cwd: folder });
    try {
      session.send('uci');
      await session.expect(/^uciok$/);
      session.send('position startpos');
      const booked = await search(session, 'go depth 5');
      assert.deepEqual(booked, { info: [], best: 'e2e4' });
      // An infinite search is analysis: it searches, book or not, until stop.
      const start = session.cursor;
      session.send('go infinite');
      await new Promise((resolve) => setTimeout(resolve, 300));
      session.send('isready');
      await session.expect(/^readyok$/);
      assert.deepEqual(session.pending().filter((line) => line.startsWith('bestmove')), []);
      session.send('stop');
      await session.expect(/^bestmove [a-h][1-8][a-h][1-8]/);
      assert.ok(session.lines.slice(start).some((line) => /^info depth [3-9] /.test(line)), 'it searched');
      session.send('setoption name OwnBook value false');
      const searched = await search(session, 'go depth 2');
      assert.equal(searched.info.filter((line) => line.startsWith('info depth 2 ')).length >= 1, true);
      assert.deepEqual(session.lines.slice(session.lines.indexOf('uciok')).filter((line) => line.startsWith('#')), []);
    } finally {
      session.kill();
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test(`${engine.name}: movetime, clocks and node limits bound the search`, async () => {
    const session = startSession(engine.path);
    try {
      await handshake(session);
      session.send('position startpos moves d2d4 d7d5 c2c4 e7e6 b1c3 g8f6');
      const cases = [
        ['go movetime 200', 150, 1000],
        ['go wtime 3000 btime 3000', 0, 1000],
        ['go wtime 1500 btime 1500 winc 1000 binc 1000 movestogo 1', 0, 1500],
        ['go wtime 20 btime 20', 0, 300],
        ['go wtime -500 btime -500', 0, 300],
        ['go nodes 20000', 0, 5000],
      ];
      for (const [goLine, least, most] of cases) {
        const started = Date.now();
        const { best } = await search(session, goLine);
        const took = Date.now() - started;
        assert.match(best, MOVE, goLine);
        assert.ok(took >= least, `${goLine} took ${took} ms`);
        assert.ok(took <= most * SLOW, `${goLine} took ${took} ms`);
      }
    } finally {
      session.kill();
    }
  });
}
