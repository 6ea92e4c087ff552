// A game and an analysis session of the frozen search (option Classic),
// played line by line as a GUI plays them: everything printed but the
// clock (thinking-line times, UCI time and nps, the once-a-second progress
// lines) is the same on every run and in both builds. The recorded
// transcript is tests/data/classic-transcript.txt; `node
// tests/protocol/classic_transcript.mjs ENGINE` prints it afresh.
import { pathToFileURL } from 'node:url';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startSession } from './line_session.mjs';

const MIDDLE_GAME = 'r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1';
// White mates in two; after Kb6 Black is mated in one.
const MATE_IN_TWO = 'k7/8/2K5/8/8/8/8/7R w - - 0 1';

// Each step: a line to send and what ends its answer (null: nothing).
// xboard: a game of twelve plies at depth 5, each move asked for with "go"
// after "force", then a mate at depth 4.
const XBOARD = [
  ['new', null], ['level 40 5 0', null], ['sd 5', null], ['post', null], ['go', /^move /],
  ...Array.from({ length: 11 }, () => [['force', null], ['go', /^move /]]).flat(),
  [`setboard ${MATE_IN_TWO}`, null], ['sd 4', null], ['go', /^move /],
  ['ping 1', /^pong 1$/],
];
// UCI: a search after moves, MultiPV 2 on a middle game, a mate to each side.
const UCI = [
  ['setoption name OwnBook value false', null],
  ['position startpos moves e2e4 e7e5 g1f3', null], ['go depth 6', /^bestmove /],
  ['setoption name MultiPV value 2', null],
  [`position fen ${MIDDLE_GAME}`, null], ['go depth 5', /^bestmove /],
  ['setoption name MultiPV value 1', null],
  [`position fen ${MATE_IN_TWO}`, null], ['go depth 5', /^bestmove /],
  ['position fen k7/8/1K6/8/8/8/8/7R b - - 1 1', null], ['go depth 4', /^bestmove /],
  ['isready', /^readyok$/],
];

// The lines with the clock taken out.
function untimed(lines) {
  return lines
    .filter((line) => !/ currmove /.test(line))
    .map((line) => line
      .replace(/^(\d+ -?\d+ )\d+( \d+ [a-h])/, '$1_$2')
      .replace(/ time \d+ /, ' time _ ')
      .replace(/ nps \d+ /, ' nps _ '));
}

async function play(path, opening, ready, steps, classic) {
  const folder = mkdtempSync(join(tmpdir(), 'orvel-classic-'));
  const session = startSession(path, { cwd: folder });
  try {
    for (const line of opening) session.send(line);
    await session.expect(ready, 20000);
    if (classic) session.send(classic);
    const from = session.cursor;
    for (const [line, until] of steps) {
      session.send(line);
      if (until) await session.expect(until, 60000);
    }
    const lines = session.lines.slice(from, session.cursor);
    // Waited for without a timer of its own, which would hold the process.
    const exited = new Promise((resolve) => session.child.once('exit', resolve));
    session.send('quit');
    if (session.exitCode === null && !session.signal) await exited;
    return untimed(lines);
  } finally {
    session.kill();
    rmSync(folder, { recursive: true, force: true });
  }
}

// The transcript of both sessions; `classic` is false only to record it
// with a build that predates the option.
export async function classicTranscript(path, classic = true) {
  const xboard = await play(path, ['xboard', 'protover 2'], /^feature done=1$/, XBOARD, classic && 'option Classic=1');
  const uci = await play(path, ['uci'], /^uciok$/, UCI, classic && 'setoption name Classic value true');
  return ['== xboard', ...xboard, '== uci', ...uci].join('\n') + '\n';
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  process.stdout.write(await classicTranscript(process.argv[2], process.argv[3] !== 'old'));
}
