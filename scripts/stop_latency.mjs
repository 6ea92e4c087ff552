#!/usr/bin/env node
// How long the engine takes to answer once its time is up or it is told to
// stop: `st 0.1` then `go` (xboard; the budget is 0.09 s) until "move", and
// UCI `stop` during `go infinite` until "bestmove", for a middlegame and for
// capture trees with many queens, with 1 and 4 search threads.
//
//   node scripts/stop_latency.mjs [EXECUTABLE ...]      (default build/orvel64)
import { resolve } from 'node:path';
import { startSession } from '../tests/protocol/line_session.mjs';

const POSITIONS = [
  'r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1',
  'rnbqkbnr/qqqqqqq1/8/8/8/8/QQQQQQQ1/RNBQKBNR w - - 0 1',
  'rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1',
];
const RUNS = 5;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function clockReply(exe, fen, threads) {
  const session = startSession(exe);
  try {
    session.send('xboard');
    session.send(`cores ${threads}`);
    session.send(`setboard ${fen}`);
    session.send('st 0.1');
    session.send('ping 1');
    await session.expect(/^pong 1$/);
    const started = performance.now();
    session.send('go');
    await session.expect(/^move /, 30000);
    return performance.now() - started;
  } finally {
    session.kill();
  }
}

async function stopReply(exe, fen, threads) {
  const session = startSession(exe);
  try {
    session.send('uci');
    session.send(`setoption name Threads value ${threads}`);
    session.send(`position fen ${fen}`);
    session.send('isready');
    await session.expect(/^readyok$/);
    session.send('go infinite');
    await sleep(500);
    const started = performance.now();
    session.send('stop');
    await session.expect(/^bestmove /, 30000);
    return performance.now() - started;
  } finally {
    session.kill();
  }
}

const executables = process.argv.length > 2 ? process.argv.slice(2) : ['build/orvel64'];
for (const exe of executables.map((path) => resolve(path))) {
  for (const fen of POSITIONS) {
    for (const threads of [1, 4]) {
      const clock = [];
      const stop = [];
      for (let i = 0; i < RUNS; i++) {
        clock.push(Math.round(await clockReply(exe, fen, threads)));
        stop.push(Math.round(await stopReply(exe, fen, threads)));
      }
      console.log(`${exe} threads ${threads} "${fen}": st 0.1 go to move ${clock.join(' ')} ms; stop to bestmove ${stop.join(' ')} ms`);
    }
  }
}
