// Analysis output through both protocols and both builds: whole principal
// variations, MultiPV, searchmoves and the form of mate scores. Every line
// printed is replayed by the driver's rules library.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Chess, playCoordinate } from '../driver/index.mjs';
import { executables, startSession, SANITIZED, uciSession } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;

const MIDDLEGAME = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8';
const RUY_LOPEZ = 'r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4';
// White mates in two (Kc7 and Ra1, or Kb6 and Rh8); after Kb6, black is
// mated in one.
const MATE_IN_TWO = 'k7/8/2K5/8/8/8/8/7R w - - 0 1';
const MATED_IN_ONE = 'k7/8/1K6/8/8/8/8/7R b - - 1 1';

// The fields of a UCI info line that carries a variation.
function parseInfo(line) {
  const words = line.split(' ');
  const at = (name) => words.indexOf(name);
  const pv = at('pv') >= 0 ? words.slice(at('pv') + 1) : [];
  return {
    depth: Number(words[at('depth') + 1]),
    multipv: at('multipv') >= 0 ? Number(words[at('multipv') + 1]) : null,
    kind: words[at('score') + 1],
    score: Number(words[at('score') + 2]),
    bound: at('lowerbound') >= 0,
    pv,
  };
}

// The moves are legal one after the other from fen; the reason otherwise.
function replay(fen, moves) {
  const chess = new Chess(fen);
  for (const move of moves) {
    if (playCoordinate(chess, move) === null) return `${move} is illegal after ${chess.history().join(' ')}`;
  }
  return null;
}

async function uciSessionWithoutBook(engine) {
  const session = await uciSession(engine);
  session.send('setoption name OwnBook value false');
  return session;
}

// Sends the position and the go line; the info lines and the best move.
async function uciSearch(session, fen, goLine) {
  session.send(`position fen ${fen}`);
  const start = session.cursor;
  session.send(goLine);
  const last = await session.expect(/^bestmove /, 60000 * SLOW);
  const info = session.lines.slice(start, session.cursor).filter((line) => / pv /.test(line));
  return { info: info.map(parseInfo), lines: info, best: last.split(' ')[1] };
}

// The lines of the deepest completed iteration.
function deepest(info) {
  const completed = info.filter((line) => !line.bound);
  const depth = Math.max(...completed.map((line) => line.depth));
  return completed.filter((line) => line.depth === depth);
}

function assertEveryLineLegal(fen, info, lines) {
  info.forEach((line, i) => assert.equal(replay(fen, line.pv), null, lines[i]));
}

for (const engine of executables()) {
  test(`${engine.name}: UCI lines: whole variations, MultiPV ranks, searchmoves`, async () => {
    const session = await uciSessionWithoutBook(engine);
    try {
      // MultiPV 1 (the default) carries no rank; the variation runs to about
      // the horizon (a bound from the table may end it a ply or two short).
      const plain = await uciSearch(session, MIDDLEGAME, 'go depth 8');
      assertEveryLineLegal(MIDDLEGAME, plain.info, plain.lines);
      assert.ok(plain.info.every((line) => line.multipv === null), plain.lines.join('\n'));
      const [last] = deepest(plain.info);
      assert.ok(last.pv.length >= 6, `short variation: ${plain.lines.at(-1)}`);
      assert.equal(last.pv[0], plain.best);

      const cases = [
        { name: 'MultiPV 3', lines: 3, go: 'go depth 7', allowed: null },
        { name: 'MultiPV 4 with searchmoves', lines: 2, go: 'go depth 6 searchmoves c4d5 a2a3 e1e3 zz', allowed: ['c4d5', 'a2a3'] },
        { name: 'MultiPV 1 with searchmoves', lines: 1, go: 'go depth 6 searchmoves h2h3 e1e8', allowed: ['h2h3'] },
      ];
      for (const { name, lines, go, allowed } of cases) {
        const multiPv = name.startsWith('MultiPV 4') ? 4 : lines;
        session.send(`setoption name MultiPV value ${multiPv}`);
        const result = await uciSearch(session, MIDDLEGAME, go);
        const text = `${name}:\n${result.lines.join('\n')}`;
        assertEveryLineLegal(MIDDLEGAME, result.info, result.lines);
        const final = deepest(result.info);
        assert.equal(final.length, lines, text);
        if (multiPv > 1) assert.deepEqual(final.map((line) => line.multipv), final.map((_, i) => i + 1), text);
        const firsts = final.map((line) => line.pv[0]);
        assert.equal(new Set(firsts).size, firsts.length, `first moves repeat: ${text}`);
        for (let i = 1; i < final.length; i++) assert.ok(final[i - 1].score >= final[i].score, `order: ${text}`);
        assert.equal(result.best, firsts[0], text);
        if (allowed) assert.ok(result.info.every((line) => allowed.includes(line.pv[0])), text);
      }
      session.send('setoption name MultiPV value 1');
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  });

  test(`${engine.name}: UCI progress lines once a second during a long iteration`, async () => {
    const session = await uciSessionWithoutBook(engine);
    try {
      session.send(`position fen ${MIDDLEGAME}`);
      const start = session.cursor;
      session.send('go infinite');
      await session.expect(/ currmove /, 20000 * SLOW);
      await session.expect(/ currmove /, 20000 * SLOW);
      session.send('stop');
      await session.expect(/^bestmove /, 10000 * SLOW);
      const lines = session.lines.slice(start, session.cursor).filter((line) => / currmove /.test(line));
      const pattern =
        /^info depth (\d+) currmove (\S+) currmovenumber (\d+) nodes (\d+) nps (\d+) hashfull (\d+) time (\d+)$/;
      let previous = null;
      for (const line of lines) {
        const fields = pattern.exec(line);
        assert.ok(fields, line);
        const [depth, move, number, nodes, , hashfull, time] = fields.slice(1).map((f, i) => (i === 1 ? f : Number(f)));
        assert.ok(depth >= 1 && number >= 1 && hashfull <= 1000 && nodes > 0, line);
        assert.equal(replay(MIDDLEGAME, [move]), null, line);
        // From the first second on, at most once a second.
        assert.ok(time >= 1000 && (previous === null || time - previous >= 1000), lines.join('\n'));
        previous = time;
      }
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  });

  test(`${engine.name}: UCI mate scores count moves to the mate`, async () => {
    // The frozen search's form: the mate's distance is the line's length,
    // or the depth while the line stops short of it.
    const session = await uciSessionWithoutBook(engine);
    session.send('setoption name Classic value true');
    try {
      const cases = [
        { fen: MATE_IN_TWO, mate: 2 },
        { fen: MATED_IN_ONE, mate: -1 },
      ];
      for (const { fen, mate } of cases) {
        const result = await uciSearch(session, fen, 'go depth 6');
        const text = result.lines.join('\n');
        assertEveryLineLegal(fen, result.info, result.lines);
        const [last] = deepest(result.info);
        assert.equal(`${last.kind} ${last.score}`, `mate ${mate}`, text);
        assert.ok(result.info.every((line) => line.kind === 'mate' || Math.abs(line.score) < 28000), text);
        const chess = new Chess(fen);
        last.pv.forEach((move) => playCoordinate(chess, move));
        assert.ok(chess.isCheckmate(), `the variation ends in mate: ${text}`);
      }
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  });

  test(`${engine.name}: xboard analysis: MultiPV option announced, lines legal and distinct`, async () => {
    const session = startSession(engine.path);
    try {
      session.send('xboard');
      session.send('protover 2');
      const features = [];
      for (;;) {
        const line = await session.expect(/^feature /);
        features.push(line);
        if (line === 'feature done=1') break;
      }
      assert.ok(features.includes('feature option="MultiPV -spin 1 1 64"'), features.join('\n'));
      for (const lines of [1, 2]) {
        session.send(`option MultiPV=${lines}`);
        session.send('sd 6');
        session.send(`setboard ${RUY_LOPEZ}`);
        const start = session.cursor;
        session.send('analyze');
        // The search ends at the depth limit and waits for "exit".
        await session.expect((line) => /^6 /.test(line), 30000 * SLOW);
        if (lines > 1) await session.expect((line) => /^6 /.test(line), 30000 * SLOW);
        session.send('exit');
        session.send('ping 1');
        await session.expect(/^pong 1$/, 10000 * SLOW);
        const thinking = session.lines.slice(start, session.cursor).filter((line) => /^\d+ -?\d+ \d+ \d+ /.test(line));
        const text = thinking.join('\n');
        for (const line of thinking) assert.equal(replay(RUY_LOPEZ, line.split(' ').slice(4)), null, line);
        const final = thinking.filter((line) => line.startsWith('6 '));
        assert.equal(final.length, lines, text);
        const firsts = final.map((line) => line.split(' ')[4]);
        assert.equal(new Set(firsts).size, lines, text);
        const scores = final.map((line) => Number(line.split(' ')[1]));
        for (let i = 1; i < scores.length; i++) assert.ok(scores[i - 1] >= scores[i], text);
        // A whole variation, not just its first move (the default search's lines
        // may end short of the depth where reductions cut them).
        assert.ok(final[0].split(' ').length - 4 >= 4, `short variation: ${final[0]}`);
      }
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  });
}
