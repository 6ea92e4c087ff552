// Searches with several threads through the real executables: "cores" and
// the UCI option Threads, searches ended by the clock, by "stop" and by
// "quit", table size changes between them, no helper thread left running
// between searches, capture trees that must not outlast the clock, and games
// with two threads a side.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  CecpEngine, UciEngine, fairymax, stockfish, installed, FAIRYMAX, STOCKFISH, playMatch,
} from '../driver/index.mjs';
import { executables, startSession, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const MIDDLE_GAME = 'r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1';
// Capture trees that took seconds (seven queens a side) or never ended
// (eight) before the quiescence search watched the clock.
const MANY_QUEENS = [
  'rnbqkbnr/qqqqqqq1/8/8/8/8/QQQQQQQ1/RNBQKBNR w - - 0 1',
  'rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1',
];

// The number of threads the process runs now (Linux). A sanitizer may start
// one of its own with the first helper: the helpers are counted as the
// threads that end with the search, and at most one other may stay.
function threadsOf(session) {
  const status = readFileSync(`/proc/${session.child.pid}/status`, 'latin1');
  return Number(/^Threads:\s+(\d+)/m.exec(status)[1]);
}

// Seconds of CPU time the process has used so far (Linux).
function cpuSecondsOf(session) {
  const fields = readFileSync(`/proc/${session.child.pid}/stat`, 'latin1').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function uciHandshake(session) {
  session.send('uci');
  await session.expect(/^uciok$/);
  session.send('setoption name OwnBook value false');
  session.send('isready');
  await session.expect(/^readyok$/);
}

for (const engine of executables()) {
  test(`${engine.name}: cores N runs N threads while searching and none between searches; the clock ends them`, async () => {
    const session = startSession(engine.path);
    try {
      session.send('xboard');
      session.send('protover 2');
      await session.expect(/^feature done=1$/);
      // Past the largest count: the largest; 0 and a missing number keep it.
      for (const [cores, expected] of [['3', 3], ['0', 3], ['', 3], ['1000', 64], ['2', 2]]) {
        session.send(`cores ${cores}`);
        session.send(`setboard ${MIDDLE_GAME}`);
        // Starting 63 helpers under a sanitizer takes a good part of a second.
        session.send(SANITIZED ? 'st 3' : 'st 1');
        session.send('go');
        // The most threads seen while the search runs.
        let during = 0;
        const started = Date.now();
        while (!session.pending().some((line) => line.startsWith('move ')) && Date.now() - started < 20000 * SLOW) {
          during = Math.max(during, threadsOf(session));
          await sleep(10);
        }
        await session.expect(/^move [a-h][1-8][a-h][1-8]$/, 20000 * SLOW);
        session.send('ping 1');
        await session.expect(/^pong 1$/);
        const after = threadsOf(session);
        assert.equal(during - after, expected - 1, `cores ${cores}`);
        assert.ok(after <= 2, `cores ${cores}: ${after} threads after the move`);
      }
      // Idle between searches: no helper uses the processor.
      const before = cpuSecondsOf(session);
      await sleep(1000);
      assert.ok(cpuSecondsOf(session) - before < 0.3, 'CPU time used while idle');
      // A new table size between searches, then a search that "quit" ends.
      session.send('memory 8');
      session.send('new');
      session.send('st 0.5');
      session.send('go');
      session.send('quit');
      await session.expect(/^move [a-h][1-8][a-h][1-8]$/, 20000 * SLOW);
      assert.equal(await session.waitExit(10000 * SLOW), 0);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: Threads in UCI: stop, isready, Hash between searches and quit end every thread`, async () => {
    const session = startSession(engine.path);
    try {
      await uciHandshake(session);
      for (const threads of [4, 2, 3]) {
        session.send(`setoption name Threads value ${threads}`);
        session.send(`position fen ${MIDDLE_GAME}`);
        session.send('isready');
        await session.expect(/^readyok$/);
        const idle = threadsOf(session);
        session.send('go infinite');
        await session.expect(/^info depth 4 /, 20000 * SLOW);
        // On a busy machine a helper may still be starting when depth 4 is
        // reached: the most threads seen within a few seconds count.
        let during = threadsOf(session);
        for (let waited = 0; during < idle + threads - 1 && waited < 5000 * SLOW; waited += 20) {
          await sleep(20);
          during = Math.max(during, threadsOf(session));
        }
        session.send('isready');
        await session.expect(/^readyok$/, 5000 * SLOW);
        session.send('stop');
        await session.expect(/^bestmove [a-h][1-8][a-h][1-8]/, 5000 * SLOW);
        session.send('isready');
        await session.expect(/^readyok$/);
        const after = threadsOf(session);
        assert.equal(during - after, threads - 1);
        assert.ok(after <= 2, `${after} threads after the search`);
        session.send(`setoption name Hash value ${threads * 4}`);
        session.send('go movetime 300');
        await session.expect(/^bestmove [a-h][1-8][a-h][1-8]/, 10000 * SLOW);
      }
      // Out of range: the nearest end of the range.
      session.send('setoption name Threads value 0');
      session.send('go depth 3');
      await session.expect(/^bestmove /, 20000 * SLOW);
      session.send('setoption name Threads value 2');
      session.send('go infinite');
      await session.expect(/^info depth 3 /, 20000 * SLOW);
      session.send('quit');
      await session.expect(/^bestmove /, 5000 * SLOW);
      assert.equal(await session.waitExit(10000 * SLOW), 0);
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: go nodes N bounds the nodes of every thread together, as the info lines count them`, async () => {
    const session = startSession(engine.path);
    try {
      await uciHandshake(session);
      const limit = 300000;
      for (const threads of [1, 4]) {
        session.send(`setoption name Threads value ${threads}`);
        session.send('ucinewgame');
        session.send(`position fen ${MIDDLE_GAME}`);
        const from = session.lines.length;
        session.send(`go nodes ${limit}`);
        await session.expect(/^bestmove [a-h][1-8][a-h][1-8]/, 60000 * SLOW);
        const counts = session.lines.slice(from).flatMap((line) => {
          const m = /^info depth \d+ .* nodes (\d+) /.exec(line);
          return m ? [Number(m[1])] : [];
        });
        assert.ok(counts.length > 0, 'info lines');
        // One thread stops at the limit; with helpers, their counts lag by
        // a few hundred nodes each (and the limit once counted the main
        // thread alone: four to five times the limit).
        const most = threads === 1 ? limit : limit * 1.5;
        assert.ok(Math.max(...counts) <= most, `Threads ${threads}: ${Math.max(...counts)} nodes reported`);
      }
    } finally {
      session.kill();
    }
  });

  test(`${engine.name}: capture trees with many queens end on the clock, in xboard and UCI mode`, async () => {
    for (const fen of MANY_QUEENS) {
      for (const threads of [1, 2]) {
        const session = startSession(engine.path);
        try {
          session.send('xboard');
          session.send(`cores ${threads}`);
          session.send(`setboard ${fen}`);
          session.send('st 0.1');
          const started = Date.now();
          session.send('go');
          await session.expect(/^move [a-h][1-8][a-h][1-8]/, 3000 * SLOW);
          // A generous limit: the reply is due after about 0.1 s.
          assert.ok(Date.now() - started < 2500 * SLOW, `${fen}: took ${Date.now() - started} ms`);
          session.send('quit');
          assert.equal(await session.waitExit(), 0);
        } finally {
          session.kill();
        }
      }
      const session = startSession(engine.path);
      try {
        await uciHandshake(session);
        session.send(`position fen ${fen}`);
        session.send('go movetime 100');
        await session.expect(/^bestmove /, 3000 * SLOW);
        // Stop and isready are answered while the capture tree is searched.
        session.send('go infinite');
        await sleep(300);
        session.send('isready');
        await session.expect(/^readyok$/, 3000 * SLOW);
        session.send('stop');
        await session.expect(/^bestmove /, 3000 * SLOW);
        session.send('quit');
        assert.equal(await session.waitExit(), 0);
      } finally {
        session.kill();
      }
    }
  });
}

// Games with two search threads a side on a real clock, every move checked.
const ENGINES = new Map(executables().map((e) => [e.name, e.path]));
const TIME_CONTROL = { mps: 40, baseSeconds: 10, incSeconds: 0 };
const MAX_PLIES = SANITIZED ? 40 : 100;

class TwoCoreEngine extends CecpEngine {
  async start() {
    await super.start();
    this.process.send('cores 2');
    return this;
  }
}

function cecp(name) {
  return () => new TwoCoreEngine(ENGINES.get(name), { name: `${name} cores 2` });
}

function uci(name) {
  return () => new UciEngine(ENGINES.get(name), { name: `${name} Threads 2`, setoptions: { Threads: 2 } });
}

// These games are about the threads, not the clock: a move up to 3 s past
// it (a busy machine's scheduling) is not scored as a loss on time.
function gameOptions(peer) {
  return {
    seed: 2000, secondIsPeer: peer, timeControl: TIME_CONTROL, maxPlies: MAX_PLIES, timeMarginMs: 3000,
    checkExit: (exit) => {
      if (exit.name.startsWith('orvel')) assert.deepEqual([exit.code, exit.signal], [0, null], `${exit.name} exit`);
    },
  };
}

for (const name of ENGINES.keys()) {
  test(`${name} with cores 2 plays itself and fairymax`, async (t) => {
    await playMatch(t, cecp(name), cecp(name), 1, gameOptions(false));
    if (installed(FAIRYMAX)) await playMatch(t, cecp(name), () => fairymax(), 1, gameOptions(true));
  });

  test(`${name} with Threads 2 plays itself and stockfish in UCI mode`, async (t) => {
    await playMatch(t, uci(name), uci(name), 1, gameOptions(false));
    if (installed(STOCKFISH)) await playMatch(t, uci(name), () => stockfish(), 1, gameOptions(true));
  });
}
