// The default search (the default) through UCI, both builds: every
// variation legal, exact mate distances for both sides, repetition and
// fifty-move draws, MultiPV and threads, and the clock budgets (CPU time and
// generous limits only).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Chess, playCoordinate, seededRandom } from '../driver/index.mjs';
import { executables, SANITIZED, uciSession } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const MIDDLE_GAME = 'r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1';
const KIWIPETE = 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1';

// Mates checked with Stockfish: [fen, N] where the side to move mates in N
// (N < 0: is mated in -N). Each also runs with the colours swapped.
const MATES = [
  ['6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1', 1],
  ['r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4', 1],
  ['k7/8/2K5/8/8/8/8/7R w - - 0 1', 2],
  ['k7/8/1K6/8/8/8/8/7R b - - 1 1', -1],
  ['1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1', 3],
  ['1k1r4/pp1b1R2/6pp/4p3/2B5/4Q3/PPP2B2/2Kq4 w - - 1 2', -2],
  ['Q7/8/8/K7/8/8/8/k7 w - - 0 1', 4],
  ['Q7/8/8/8/1K6/8/8/k7 b - - 1 1', -3],
  ['Q7/8/K7/8/8/8/8/k7 w - - 0 1', 5],
  ['Q7/8/8/1K6/8/8/8/k7 b - - 1 1', -4],
  ['8/8/8/8/8/8/1R6/2K2k2 w - - 0 1', 5],
  ['8/8/8/8/8/8/1R6/3K1k2 b - - 1 1', -4],
];

// Mates whose last move is the hundredth half-move since a capture or pawn
// move (every move of them quiet), checked with Stockfish: [fen, N] as in
// MATES. The clock is set so that the mate comes on that half-move: it ends
// the game before the fifty-move rule can be claimed.
const MATES_ON_FIFTY = [
  ['7k/8/6K1/8/8/8/8/5Q2 w - - 0 1', 1],
  ['6rk/6pp/8/6N1/8/8/8/K7 w - - 0 1', 1],
  ['k7/8/1K6/8/8/8/8/7R b - - 0 1', -1],
  ['8/8/8/8/8/8/R7/R3K2k w - - 0 1', 2],
  ['8/8/8/8/8/8/R7/R3K1k1 b - - 0 1', -2],
  ['8/8/8/8/7k/8/R7/1R2K3 w - - 0 1', 3],
  ['8/8/8/8/8/7k/R7/1R2K3 w - - 0 1', 4],
];

// fen with the half-move clock at `clock`.
const withClock = (fen, clock) => fen.replace(/ \d+ (\d+)$/, ` ${clock} $1`);

// The same position with the colours swapped (ranks mirrored).
function swapColours(fen) {
  const [placement, side, castling, ep, ...counters] = fen.split(' ');
  const swap = (text) => text.replace(/[a-z]/gi, (c) => (c === c.toLowerCase() ? c.toUpperCase() : c.toLowerCase()));
  const rows = placement.split('/').reverse().map(swap).join('/');
  const rights = castling === '-' ? '-' : swap(castling).split('').sort().join('');
  const square = ep === '-' ? '-' : ep[0] + (9 - Number(ep[1]));
  return [rows, side === 'w' ? 'b' : 'w', rights, square, ...counters].join(' ');
}

function parseInfo(line) {
  const words = line.split(' ');
  const at = (name) => words.indexOf(name);
  return {
    depth: Number(words[at('depth') + 1]),
    multipv: at('multipv') >= 0 ? Number(words[at('multipv') + 1]) : 1,
    score: `${words[at('score') + 1]} ${words[at('score') + 2]}`,
    value: Number(words[at('score') + 2]),
    bound: at('lowerbound') >= 0 || at('upperbound') >= 0,
    nodes: Number(words[at('nodes') + 1]),
    pv: at('pv') >= 0 ? words.slice(at('pv') + 1) : [],
  };
}

// The reason the moves are not a legal line from fen, or null.
function illegal(fen, moves) {
  const chess = new Chess(fen);
  for (const move of moves) {
    if (playCoordinate(chess, move) === null) return `${move} is illegal after ${chess.history().join(' ') || 'the start'}`;
  }
  return null;
}

// CPU seconds the process has used, from /proc.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

async function search(session, position, go, timeoutMs = 60000 * SLOW) {
  session.send(position);
  const from = session.cursor;
  const cpu = cpuSeconds(session.child.pid);
  const started = Date.now();
  session.send(go);
  const last = await session.expect(/^bestmove /, timeoutMs);
  const lines = session.lines.slice(from, session.cursor).filter((line) => / pv /.test(line));
  const [, best, , ponder] = last.split(' ');
  return {
    lines, info: lines.map(parseInfo), best, ponder, wallMs: Date.now() - started,
    cpu: cpuSeconds(session.child.pid) - cpu,
  };
}

// The last iteration's lines (exact scores only).
const deepest = (info) => {
  const exact = info.filter((line) => !line.bound);
  const depth = Math.max(...exact.map((line) => line.depth));
  return exact.filter((line) => line.depth === depth);
};

async function withSession(engine, body, options = ['OwnBook value false']) {
  const session = await uciSession(engine);
  try {
    for (const option of options) session.send(`setoption name ${option}`);
    await body(session);
  } finally {
    session.send('quit');
    session.kill();
  }
}

// A walk of `plies` king and rook moves from fen, no capture and no position
// twice, ending with the stronger side to move and no mate in one.
function quietWalk(fen, plies, random) {
  for (;;) {
    const chess = new Chess(fen);
    const seen = new Set([chess.fen().split(' ').slice(0, 4).join(' ')]);
    const moves = [];
    while (moves.length < plies) {
      const options = chess.moves({ verbose: true }).filter((m) => !m.captured && !m.san.includes('#') && (() => {
        chess.move(m);
        const key = chess.fen().split(' ').slice(0, 4).join(' ');
        const fine = !seen.has(key) && !chess.isGameOver();
        chess.undo();
        return fine;
      })());
      if (options.length === 0) break;
      const m = options[Math.floor(random() * options.length)];
      chess.move(m);
      seen.add(chess.fen().split(' ').slice(0, 4).join(' '));
      moves.push(m.lan);
    }
    if (moves.length === plies && !chess.moves({ verbose: true }).some((m) => m.san.includes('#'))) {
      return { moves, fen: chess.fen() };
    }
  }
}

for (const engine of executables()) {
  test(`${engine.name}: every variation printed is a legal line; bestmove and ponder follow the last one`, () =>
    withSession(engine, async (session) => {
      const cases = [
        ['position startpos', `go depth ${SANITIZED ? 8 : 11}`, new Chess().fen()],
        [`position fen ${MIDDLE_GAME}`, `go depth ${SANITIZED ? 7 : 10}`, MIDDLE_GAME],
        [`position fen ${KIWIPETE}`, `go depth ${SANITIZED ? 6 : 9}`, KIWIPETE],
        // Promotions on both sides.
        ['position fen 8/1P4k1/8/8/8/8/5Kp1/8 w - - 0 1', 'go depth 12', '8/1P4k1/8/8/8/8/5Kp1/8 w - - 0 1'],
      ];
      for (const [position, go, fen] of cases) {
        const result = await search(session, position, go);
        const text = `${position}\n${result.lines.join('\n')}`;
        assert.ok(result.lines.length > 0, text);
        result.info.forEach((line, i) => assert.equal(illegal(fen, line.pv), null, result.lines[i]));
        const [last] = deepest(result.info);
        assert.ok(last.pv.length >= 2, text);
        assert.equal(result.best, last.pv[0], text);
        assert.equal(illegal(fen, [result.best, result.ponder]), null, `bestmove ${result.best} ponder ${result.ponder}`);
      }
    }));

  // Searched well past the mate's length: the reductions of quiet moves
  // make the shortest mate appear a few iterations after its own depth.
  test(`${engine.name}: mate scores give the exact distance, for either side to move, mating or mated`, () =>
    withSession(engine, async (session) => {
      const wrong = [];
      for (const [fen, n] of MATES) {
        for (const position of [fen, swapColours(fen)]) {
          session.send('ucinewgame');
          const result = await search(session, `position fen ${position}`, `go depth ${2 * Math.abs(n) + 15}`);
          result.info.forEach((line, i) => assert.equal(illegal(position, line.pv), null, result.lines[i]));
          const [last] = deepest(result.info);
          const expected = `mate ${n}`;
          if (last.score !== expected) wrong.push(`${position}: ${last.score} for ${expected} (${last.pv.join(' ')})`);
          // A mate claimed for the side to move ends in mate.
          if (last.value > 0 && last.score === expected) {
            const chess = new Chess(position);
            last.pv.forEach((move) => playCoordinate(chess, move));
            assert.ok(chess.isCheckmate(), `${position}: ${last.pv.join(' ')} does not mate`);
          }
        }
      }
      assert.deepEqual(wrong, []);
    }));

  test(`${engine.name}: a mate on the hundredth half-move is a mate, for either colour, mating or mated`, () =>
    withSession(engine, async (session) => {
      const wrong = [];
      for (const [fen, n] of MATES_ON_FIFTY) {
        // Plies up to the mate: 2N - 1 for the side that mates, 2N when mated.
        const clock = 100 - (n > 0 ? 2 * n - 1 : -2 * n);
        for (const position of [withClock(fen, clock), withClock(swapColours(fen), clock)]) {
          session.send('ucinewgame');
          const result = await search(session, `position fen ${position}`, `go depth ${2 * Math.abs(n) + 12}`);
          const [last] = deepest(result.info);
          if (last.score !== `mate ${n}`) wrong.push(`${position}: ${last.score} for mate ${n} (${last.pv.join(' ')})`);
          if (n > 0) {
            const chess = new Chess(position);
            last.pv.forEach((move) => playCoordinate(chess, move));
            if (!chess.isCheckmate()) wrong.push(`${position}: ${last.pv.join(' ')} does not mate`);
          }
        }
      }
      assert.deepEqual(wrong, []);
    }));

  test(`${engine.name}: repetition and fifty-move draws score 0`, () =>
    withSession(engine, async (session) => {
      // Knights out and back twice: g8 again is the third time.
      const shuffle = 'position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1';
      const repeat = await search(session, shuffle, 'go depth 8 searchmoves f6g8');
      assert.equal(deepest(repeat.info)[0].score, 'cp 0', repeat.lines.join('\n'));
      const other = await search(session, shuffle, 'go depth 8 searchmoves e7e5');
      assert.notEqual(deepest(other.info)[0].score, 'cp 0', other.lines.join('\n'));

      // King and rook against king after 98 quiet plies from the set-up:
      // White's move and Black's reply reach the hundredth, a draw, where
      // the same position set up afresh is a clear win.
      const start = '8/8/3k4/8/8/8/1R6/4K3 w - - 0 1';
      const walk = quietWalk(start, 98, seededRandom(24));
      const drawn = await search(session, `position fen ${start} moves ${walk.moves.join(' ')}`, 'go depth 8');
      assert.equal(deepest(drawn.info)[0].score, 'cp 0', `${walk.fen}\n${drawn.lines.join('\n')}`);
      const fresh = await search(session, `position fen ${walk.fen.replace(/ \d+ \d+$/, ' 0 1')}`, 'go depth 8');
      assert.ok(deepest(fresh.info)[0].value >= 300, `${walk.fen}\n${fresh.lines.join('\n')}`);
    }));

  test(`${engine.name}: MultiPV 3 gives three distinct legal lines, best first; four threads a legal move`, () =>
    withSession(engine, async (session) => {
      session.send('setoption name MultiPV value 3');
      const multi = await search(session, `position fen ${MIDDLE_GAME}`, `go depth ${SANITIZED ? 6 : 9}`);
      multi.info.forEach((line, i) => assert.equal(illegal(MIDDLE_GAME, line.pv), null, multi.lines[i]));
      const final = deepest(multi.info);
      const text = multi.lines.join('\n');
      assert.deepEqual(final.map((line) => line.multipv), [1, 2, 3], text);
      assert.equal(new Set(final.map((line) => line.pv[0])).size, 3, text);
      for (let i = 1; i < 3; i++) assert.ok(final[i - 1].value >= final[i].value, text);
      assert.equal(multi.best, final[0].pv[0], text);

      session.send('setoption name MultiPV value 1');
      session.send('setoption name Threads value 4');
      for (const go of [`go depth ${SANITIZED ? 7 : 11}`, 'go movetime 500']) {
        const threads = await search(session, `position fen ${KIWIPETE}`, go);
        const lines = threads.lines.join('\n');
        threads.info.forEach((line, i) => assert.equal(illegal(KIWIPETE, line.pv), null, threads.lines[i]));
        assert.equal(illegal(KIWIPETE, [threads.best]), null, lines);
        const [last] = deepest(threads.info);
        // All four threads count: more than a few nodes, fewer than the
        // four could search in a minute.
        assert.ok(last.nodes > 1000 && last.nodes < 4 * 60 * 5e6, lines);
      }
    }, ['OwnBook value false', 'Hash value 16']));

  test(`${engine.name}: clock budgets: 2 s on the clock and movetime 300 answer well within them`, () =>
    withSession(engine, async (session) => {
      for (const [go, cpuLimit] of [['go wtime 2000 btime 2000', 1.0], ['go wtime 2000 btime 2000 winc 100 binc 100', 1.0],
        ['go movetime 300', 1.0]]) {
        const result = await search(session, `position fen ${MIDDLE_GAME}`, go, 20000 * SLOW);
        assert.equal(illegal(MIDDLE_GAME, [result.best]), null, result.best);
        // CPU time is what the engine spent; the wall time is only bounded
        // generously.
        if (!SANITIZED) assert.ok(result.cpu <= cpuLimit, `${go}: ${result.cpu} s of CPU`);
        assert.ok(result.wallMs < 10000 * SLOW, `${go}: ${result.wallMs} ms`);
        assert.ok(result.info.length > 0, go);
      }
    }));
}
