// UCI "go" limits through the real executables: a mate search ends once it
// has found its mate, limits of zero or less and limits that do not bound the
// side to move answer at once, and a node limit holds with several threads.
// No "stop" is sent unless a case says so: a search must end by itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Chess, playCoordinate } from '../driver/index.mjs';
import { executables, startSession, uciSession, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const BACK_RANK_MATE_IN_1 = '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1';
const ROOK_MATE_IN_2 = 'k7/8/2K5/8/8/8/8/7R w - - 0 1';
const LADDER_MATE_IN_3 = '7k/8/8/8/8/8/1R6/1R4K1 w - - 0 1';
const MIDDLE_GAME = 'r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1';
// Debian's gnuchess-book, which the setup installs.
const BOOK = '/usr/share/games/gnuchess/book.bin';

async function handshake(engine) {
  const session = await uciSession(engine);
  session.send('setoption name OwnBook value false');
  session.send('isready');
  await session.expect(/^readyok$/);
  return session;
}

// Sends the position and `go ...`; returns the lines up to the best move, the
// completed iterations' info lines, the best move and the milliseconds taken.
async function search(session, fen, goLine, timeoutMs = 20000 * SLOW) {
  session.send(`position fen ${fen}`);
  const from = session.cursor;
  const started = Date.now();
  session.send(goLine);
  const last = await session.expect(/^bestmove /, timeoutMs);
  const took = Date.now() - started;
  const lines = session.lines.slice(from, session.cursor);
  const iterations = lines.filter((line) => /^info depth \d+ (multipv \d+ )?score /.test(line) && !line.includes('lowerbound'));
  return { lines, iterations, best: last.split(' ')[1], took };
}

const fieldOf = (line, name) => /^-?\d+$/.test(line.split(' ')[line.split(' ').indexOf(name) + 1])
  ? Number(line.split(' ')[line.split(' ').indexOf(name) + 1]) : NaN;
const mateOf = (line) => (/ score mate (-?\d+) /.exec(line) ? Number(/ score mate (-?\d+) /.exec(line)[1]) : null);

function isLegal(fen, move) {
  return playCoordinate(new Chess(fen), move) !== null;
}

for (const engine of executables()) {
  test(`${engine.name}: go mate N ends once a mate in at most N moves is found, or at the clock given with it`, async () => {
    const session = await handshake(engine);
    try {
      // [position, go line, the mate found (null: none within N, the clock ends the search)]
      const cases = [
        [BACK_RANK_MATE_IN_1, 'go mate 1', 1],
        [BACK_RANK_MATE_IN_1, 'go mate 3', 1],
        [ROOK_MATE_IN_2, 'go mate 2', 2],
        [LADDER_MATE_IN_3, 'go mate 3', 3],
        [ROOK_MATE_IN_2, 'go mate 1 movetime 300', null],
        [LADDER_MATE_IN_3, 'go mate 2 wtime 3000 btime 3000', null],
      ];
      for (const [fen, goLine, mate] of cases) {
        const what = `${fen}: ${goLine}`;
        const result = await search(session, fen, goLine);
        assert.ok(isLegal(fen, result.best), `${what}: bestmove ${result.best}`);
        assert.ok(result.iterations.length > 0, `${what}: it searched`);
        const last = result.iterations.at(-1);
        if (mate !== null) {
          assert.equal(mateOf(last), mate, `${what}: ${last}`);
          // It stops at the first iteration that shows the mate.
          assert.equal(result.iterations.filter((line) => mateOf(line) !== null && mateOf(line) <= mate).length, 1, what);
        } else {
          assert.ok(result.took < 10000 * SLOW, `${what}: ${result.took} ms`);
        }
      }
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: go limits of 0 or less, and limits that leave the side to move unbounded, answer at once with a depth-1 search`, async () => {
    const session = await handshake(engine);
    try {
      const depthOne = await search(session, MIDDLE_GAME, 'go depth 1');
      const blackToMove = MIDDLE_GAME.replace(' w ', ' b ');
      const depthOneBlack = await search(session, blackToMove, 'go depth 1');
      const cases = [
        [MIDDLE_GAME, 'go depth 0'],
        [MIDDLE_GAME, 'go nodes 0'],
        [MIDDLE_GAME, 'go movetime 0'],
        [MIDDLE_GAME, 'go mate 0'],
        [MIDDLE_GAME, 'go depth -1'],
        [MIDDLE_GAME, 'go nodes -5'],
        [MIDDLE_GAME, 'go movetime -5'],
        [MIDDLE_GAME, 'go depth 0 wtime 60000 btime 60000'],
        [MIDDLE_GAME, 'go btime 1000'],
        [MIDDLE_GAME, 'go winc 1000 binc 1000'],
        [MIDDLE_GAME, 'go movestogo 5'],
        [blackToMove, 'go wtime 1000 winc 100'],
      ];
      for (const [fen, goLine] of cases) {
        const result = await search(session, fen, goLine, 5000 * SLOW);
        assert.ok(result.took < 2000 * SLOW, `${goLine}: ${result.took} ms`);
        const expected = fen === MIDDLE_GAME ? depthOne : depthOneBlack;
        assert.deepEqual(result.iterations.map((line) => fieldOf(line, 'depth')), [1], `${goLine}: ${result.lines.join(' | ')}`);
        assert.equal(result.best, expected.best, goLine);
      }
      // Bare "go", "go infinite" and "go ponder" still wait for "stop".
      for (const goLine of ['go', 'go infinite', 'go ponder wtime 1000 btime 1000']) {
        session.send(`position fen ${MIDDLE_GAME}`);
        const from = session.cursor;
        session.send(goLine);
        await new Promise((resolve) => setTimeout(resolve, 300));
        session.send('isready');
        await session.expect(/^readyok$/);
        assert.deepEqual(session.lines.slice(from).filter((line) => line.startsWith('bestmove')), [], goLine);
        session.send('stop');
        const last = await session.expect(/^bestmove /);
        assert.ok(isLegal(MIDDLE_GAME, last.split(' ')[1]), `${goLine}: ${last}`);
      }
      // Depth 1 in a capture tree with eight queens a side would take minutes: the shortest search has a clock too.
      const queens = 'rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1';
      const cut = await search(session, queens, 'go depth 0', 5000 * SLOW);
      assert.ok(isLegal(queens, cut.best) && cut.took < 2000 * SLOW, `${cut.best} after ${cut.took} ms`);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: a zero limit answers with the book's move when it has one`, { skip: !existsSync(BOOK) && `no ${BOOK}` }, async () => {
    const session = await uciSession(engine);
    try {
      session.send(`setoption name BookFile value ${BOOK}`);
      await session.expect(/^info string book /);
      const booked = await search(session, START, 'go depth 5');
      assert.deepEqual(booked.iterations, [], 'a book move');
      for (const goLine of ['go depth 0', 'go nodes -1', 'go btime 1000']) {
        const result = await search(session, START, goLine, 5000 * SLOW);
        assert.deepEqual([result.iterations, result.best], [[], booked.best], goLine);
      }
      // A mate search wants a search, not a book move.
      const mateSearch = await search(session, START, 'go mate 1 movetime 200');
      assert.ok(mateSearch.iterations.length > 0, 'go mate 1 movetime 200 searched');
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: go nodes N with several threads ends within a few nodes a thread of N`, async () => {
    const session = await handshake(engine);
    try {
      const positions = [START, MIDDLE_GAME, 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9'];
      for (const threads of [1, 4, 8]) {
        session.send(`setoption name Threads value ${threads}`);
        // A thread has counted at most a few nodes beyond those it last added to the count.
        const slack = threads === 1 ? 0 : 32 * threads;
        // Many small limits: an iteration that ends past the limit shows it.
        for (let limit = 100; limit <= 3000; limit += 100) {
          for (const fen of positions) {
            session.send('ucinewgame');
            const result = await search(session, fen, `go nodes ${limit}`);
            const most = Math.max(...result.iterations.map((line) => fieldOf(line, 'nodes')));
            assert.ok(most <= limit + slack, `Threads ${threads}, nodes ${limit}, ${fen}: ${most} nodes reported`);
          }
        }
      }
    } finally {
      session.kill();
    }
  });
}
