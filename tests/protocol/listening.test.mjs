// The engine reads its input while it thinks, in both protocols: move now,
// commands that make a search stale, analysis, pondering, and the input
// reader's limits. Times are asserted with generous bounds only; CPU time
// (from /proc) shows whether the engine thinks while it waits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Chess, playCoordinate } from '../driver/index.mjs';
import { cecpSession, executables, startSession, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;
const MOVE = /^[a-h][1-8][a-h][1-8][qrbn]?$/;
const START = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
const THINKING = /^(\d+) (-?\d+) (\d+) (\d+) ([a-h][1-8][a-h][1-8][qrbn]?(?: [a-h][1-8][a-h][1-8][qrbn]?)*)$/;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The moves can be played one after the other from the position.
function legalLine(fen, moves) {
  const chess = new Chess(fen);
  return moves.every((move) => playCoordinate(chess, move) !== null);
}

function fenAfter(moves) {
  const chess = new Chess();
  for (const move of moves) playCoordinate(chess, move);
  return chess.fen();
}

// CPU seconds the process has used (user and system), from /proc.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'latin1').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// A session whose engine has started a 30 s search of its reply to e2e4.
async function thinkingSession(engine, folder) {
  const session = await cecpSession(engine, folder);
  session.send('new');
  session.send('level 40 20 0');
  session.send('usermove e2e4');
  await session.expect(/^depth score time nodes move$/);
  return session;
}

function withFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-listen-'));
    const sessions = [];
    try {
      await body(folder, sessions);
    } finally {
      for (const session of sessions) session.kill();
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// Lines printed since index `from` that are move replies.
const movesSince = (session, from) => session.lines.slice(from).filter((line) => /^move /.test(line));

for (const engine of executables()) {
  test(`${engine.name}: "?" plays the best move so far at once`, withFolder(async (folder, sessions) => {
    const session = await thinkingSession(engine, folder);
    sessions.push(session);
    await sleep(500);
    const asked = Date.now();
    session.send('?');
    const reply = (await session.expect(/^move /, 5000 * SLOW)).split(' ')[1];
    assert.ok(Date.now() - asked < 4000 * SLOW, `move ${Date.now() - asked} ms after "?"`);
    assert.ok(legalLine(START, ['e2e4', reply]), reply);
    // The game goes on from the reply; a "?" with no search running changes nothing.
    session.send('?');
    session.send('sd 2');
    session.send('usermove d2d4');
    const next = (await session.expect(/^move /, 20000 * SLOW)).split(' ')[1];
    assert.ok(legalLine(START, ['e2e4', reply, 'd2d4', next]), next);
  }));

  test(`${engine.name}: force, new, setboard, undo and quit stop a search without its move`, withFolder(async (folder, sessions) => {
    const cases = [
      ['force', 'ping 1'],
      ['new', 'ping 1'],
      ['setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1', 'ping 1'],
      ['undo', 'ping 1'],
      ['result 1-0 {adjourned}', 'ping 1'],
      ['remove', 'ping 1'],
    ];
    for (const lines of cases) {
      const session = await thinkingSession(engine, folder);
      sessions.push(session);
      await sleep(300);
      const from = session.lines.length;
      const asked = Date.now();
      for (const line of lines) session.send(line);
      await session.expect(/^pong 1$/, 5000 * SLOW);
      assert.ok(Date.now() - asked < 4000 * SLOW, `${lines[0]}: pong ${Date.now() - asked} ms later`);
      await sleep(200);
      assert.deepEqual(movesSince(session, from), [], `${lines[0]}: no stale move`);
      session.send('quit');
      assert.equal(await session.waitExit(5000 * SLOW), 0);
    }
    // After "force" and "new" the engine plays the new game, not the old one.
    const session = await thinkingSession(engine, folder);
    sessions.push(session);
    const from = session.lines.length;
    for (const line of ['force', 'new', 'sd 3', 'usermove d2d4']) session.send(line);
    const reply = (await session.expect(/^move /, 20000 * SLOW)).split(' ')[1];
    assert.equal(movesSince(session, from).length, 1);
    assert.ok(legalLine(START, ['d2d4', reply]), `${reply} answers d2d4`);
    // "quit" while thinking ends the run at once.
    session.send('level 40 20 0');
    session.send('usermove c2c4');
    await session.expect(/^depth score time nodes move$/);
    session.send('quit');
    assert.equal(await session.waitExit(5000 * SLOW), 0);
  }));

  test(`${engine.name}: analysis mode`, withFolder(async (folder, sessions) => {
    const session = await cecpSession(engine, folder);
    sessions.push(session);
    session.send('new');
    session.send('force');
    session.send('usermove e2e4');
    const from = session.lines.length;
    session.send('analyze');
    // Thinking lines whose variations are legal lines of the position.
    const deep = (line) => THINKING.test(line) && Number(THINKING.exec(line)[1]) >= 5;
    const first = THINKING.exec(await session.expect(deep, 10000 * SLOW));
    assert.ok(legalLine(fenAfter(['e2e4']), first[5].split(' ')), first[0]);
    session.send('.');
    const stat = await session.expect(/^stat01: /, 3000 * SLOW);
    const fields = /^stat01: (\d+) (\d+) (\d+) (\d+) (\d+) ([a-h][1-8][a-h][1-8][qrbn]?)$/.exec(stat);
    assert.ok(fields, stat);
    assert.ok(Number(fields[3]) >= 5 && Number(fields[5]) === 20 && Number(fields[4]) < 20, stat);
    // A move moves the analysed position, and the search starts again.
    session.send('usermove e7e5');
    await session.expect(/^1 -?\d+ \d+ \d+ /, 3000 * SLOW);
    const second = THINKING.exec(await session.expect(deep, 10000 * SLOW));
    assert.ok(legalLine(fenAfter(['e2e4', 'e7e5']), second[5].split(' ')), second[0]);
    assert.ok(second[5].split(' ').length > 1, 'the whole variation is shown');
    session.send('undo');
    await session.expect(/^1 -?\d+ \d+ \d+ /, 3000 * SLOW);
    const third = THINKING.exec(await session.expect(deep, 10000 * SLOW));
    assert.ok(legalLine(fenAfter(['e2e4']), third[5].split(' ')), third[0]);
    session.send('setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
    // Scores as in play: a mate is in the mate range (28000 and more).
    const mate = (line) => THINKING.test(line) && Number(THINKING.exec(line)[2]) >= 28000;
    assert.match(await session.expect(mate, 5000 * SLOW), / d1d8$/);
    // A mated position: nothing to search, and "." reports no record of the
    // last search (asked again should it come before the analysis restarts).
    session.send('setboard rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3');
    await session.expect(/^#1 RNBQKBNR$/, 3000 * SLOW);
    let empty = null;
    for (let tries = 0; tries < 10 && !empty; tries++) {
      session.send('.');
      empty = await session.expect(/^stat01: /, 500 * SLOW).catch(() => null);
    }
    assert.match(empty ?? 'no stat01', /^stat01: \d+ 0 0 0 0$/);
    session.send('setboard 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1');
    // "exit" ends the analysis: the engine then sits idle, and plays nothing.
    session.send('exit');
    session.send('ping 5');
    await session.expect(/^pong 5$/, 3000 * SLOW);
    const cpuBefore = cpuSeconds(session.child.pid);
    await sleep(1000);
    assert.ok(cpuSeconds(session.child.pid) - cpuBefore < 0.3, 'idle after exit');
    assert.deepEqual(movesSince(session, from), []);
    // The end of input ends an analysis and the program.
    session.send('analyze');
    await session.expect(/^1 -?\d+ \d+ \d+ /, 3000 * SLOW);
    session.child.stdin.end();
    assert.equal(await session.waitExit(5000 * SLOW), 0);
  }));

  test(`${engine.name}: hard ponders on the opponent's time, easy waits idle`, withFolder(async (folder, sessions) => {
    for (const mode of ['hard', 'easy']) {
      const session = await cecpSession(engine, folder);
      sessions.push(session);
      session.send(mode);
      session.send('new');
      session.send('level 40 5 0');
      session.send('time 30000');
      session.send('otim 30000');
      session.send('usermove e2e4');
      await session.expect(/^move /, 20000 * SLOW);
      await sleep(200);
      const cpuBefore = cpuSeconds(session.child.pid);
      if (mode === 'hard') {
        // Pondering keeps a core busy; on a loaded machine it may get only
        // a share of one, so it is given time to show half a second of it.
        const deadline = Date.now() + 15000 * SLOW;
        let used = 0;
        while ((used = cpuSeconds(session.child.pid) - cpuBefore) <= 0.5 && Date.now() < deadline) await sleep(100);
        assert.ok(used > 0.5, `hard: ${used} s of CPU in ${15 * SLOW} s of waiting`);
      } else {
        await sleep(1500);
        const used = cpuSeconds(session.child.pid) - cpuBefore;
        assert.ok(used < 0.3, `easy: ${used} s of CPU in 1.5 s of waiting`);
      }
      session.send('quit');
      assert.equal(await session.waitExit(5000 * SLOW), 0);
    }
    // "easy" while pondering stops it, and so does the end of the game or
    // of the engine's part in it (with four threads, so that pondering on
    // would show): the engine then sits idle until it has moved again.
    const session = await cecpSession(engine, folder);
    sessions.push(session);
    session.send('cores 4');
    const endings = [['easy'], ['result 1-0 {White mates}'], ['edit', '#', 'c', '.'], ['force'], ['new'], ['quit']];
    for (const lines of endings) {
      for (const line of ['hard', 'new', 'st 1', 'usermove e2e4']) session.send(line);
      await session.expect(/^move /, 20000 * SLOW);
      await sleep(300);
      for (const line of lines) session.send(line);
      if (lines[0] === 'quit') break;
      session.send('ping 2');
      await session.expect(/^pong 2$/, 3000 * SLOW);
      await sleep(200);
      const cpuBefore = cpuSeconds(session.child.pid);
      await sleep(1000);
      const used = cpuSeconds(session.child.pid) - cpuBefore;
      assert.ok(used < 0.3, `${lines[0]}: ${used} s of CPU in 1 s of waiting`);
    }
    assert.equal(await session.waitExit(5000 * SLOW), 0);
  }));

  test(`${engine.name}: ponder hit and miss over xboard`, withFolder(async (folder, sessions) => {
    for (const hit of [true, false]) {
      const session = await cecpSession(engine, folder);
      sessions.push(session);
      for (const line of ['hard', 'new', 'level 40 5 0', 'time 30000', 'otim 30000', 'usermove e2e4']) session.send(line);
      const reply = (await session.expect(/^move /, 20000 * SLOW)).split(' ')[1];
      // The reply it expects, and so ponders on.
      session.send('hint');
      const hint = (await session.expect(/^Hint: /, 3000 * SLOW)).split(' ')[1];
      const game = ['e2e4', reply];
      assert.ok(legalLine(START, [...game, hint]), hint);
      await sleep(500);
      // ping while pondering is answered at once.
      const asked = Date.now();
      session.send('ping 3');
      await session.expect(/^pong 3$/, 3000 * SLOW);
      assert.ok(Date.now() - asked < 2000 * SLOW);
      const chess = new Chess(fenAfter(game));
      const other = chess.moves({ verbose: true }).map((m) => m.from + m.to + (m.promotion ?? '')).find((m) => m !== hint);
      const opponent = hit ? hint : other;
      const from = session.lines.length;
      session.send('time 29000');
      session.send('otim 29000');
      session.send(`usermove ${opponent}`);
      const answer = (await session.expect(/^move /, 20000 * SLOW)).split(' ')[1];
      assert.ok(legalLine(START, [...game, opponent, answer]), answer);
      // A hit goes on with the ponder search; a miss starts a new one.
      const answered = session.lines.slice(from, session.cursor);
      const headers = answered.filter((line) => line === 'depth score time nodes move');
      assert.equal(headers.length, hit ? 0 : 1, `${hit ? 'hit' : 'miss'}:\n${answered.join('\n')}`);
      // The game record holds the moves: undo and remove take them back.
      session.send('force');
      session.send('remove');
      session.send('sd 1');
      session.send('go');
      const again = (await session.expect(/^move /, 20000 * SLOW)).split(' ')[1];
      assert.ok(legalLine(START, [...game, again]), again);
      session.send('quit');
      assert.equal(await session.waitExit(5000 * SLOW), 0);
    }
  }));

  test(`${engine.name}: an over-long xboard line runs as one command, its rest thrown away`, withFolder(async (folder, sessions) => {
    const session = await cecpSession(engine, folder);
    sessions.push(session);
    session.send('new');
    session.send('force');
    await session.expect(/^#1 /);
    session.send(`name ${'A'.repeat(250)} quit`);
    session.send(`name ${'A'.repeat(250)} usermove e2e4`);
    session.send(`${' '.repeat(300)}usermove e2e4`);
    session.send(`ping ${'7'.repeat(100000)} usermove e2e4`);
    session.send('usermove e7e5');
    assert.match(await session.expect(/^(Illegal move|#8 )/, 5000 * SLOW), /^Illegal move: e7e5$/);
    session.send('usermove d2d4');
    await session.expect(/^#8 /, 5000 * SLOW);
    session.send('quit');
    assert.equal(await session.waitExit(5000 * SLOW), 0);
  }));

  test(`${engine.name}: UCI pondering, mate scores and the end of input`, withFolder(async (folder, sessions) => {
    const uci = async () => {
      const session = startSession(engine.path, { cwd: folder });
      sessions.push(session);
      session.send('uci');
      await session.expect(/^uciok$/);
      session.send('setoption name Ponder value true');
      session.send('isready');
      await session.expect(/^readyok$/);
      return session;
    };
    // A ponderhit in the same write as its go ponder: the budget (about 67 ms
    // of a 2 s clock) runs from this search's start, in the run's first
    // search and after a long one alike.
    for (const before of [[], ['position startpos', 'go movetime 3000']]) {
      const s = await uci();
      for (const line of before) s.send(line);
      if (before.length) await s.expect(/^bestmove /, 10000 * SLOW);
      const sent = Date.now();
      s.child.stdin.write('position startpos moves e2e4 e7e5\ngo ponder wtime 2000 btime 2000\nponderhit\n');
      await s.expect(/^bestmove /, 5000 * SLOW);
      assert.ok(Date.now() - sent < 1500 * SLOW, `bestmove ${Date.now() - sent} ms after the hit`);
      s.send('quit');
      assert.equal(await s.waitExit(5000 * SLOW), 0);
    }
    const session = await uci();
    // Ponder hit: no answer before ponderhit.
    session.send('position startpos moves e2e4 e7e5');
    session.send('go ponder wtime 3000 btime 3000');
    await sleep(800);
    assert.deepEqual(session.pending().filter((line) => line.startsWith('bestmove')), []);
    const hit = Date.now();
    session.send('ponderhit');
    const best = await session.expect(/^bestmove /, 5000 * SLOW);
    assert.ok(Date.now() - hit < 2000 * SLOW, `bestmove ${Date.now() - hit} ms after ponderhit`);
    const [, move, ponderWord, ponderMove] = best.split(' ');
    assert.ok(legalLine(START, ['e2e4', 'e7e5', move]), best);
    if (ponderWord !== undefined) {
      assert.equal(ponderWord, 'ponder');
      assert.ok(legalLine(START, ['e2e4', 'e7e5', move, ponderMove]), best);
    }
    // The time spent pondering counts toward the budget (2 s from 60 s on
    // the clock): after a long ponder the hit is answered at once, after a
    // short one the budget still holds.
    for (const [ponderMs, answer] of [[2500, 'at once'], [0, 'after the budget']]) {
      session.send('position startpos moves e2e4 e7e5');
      session.send('go ponder wtime 60000 btime 60000');
      await sleep(ponderMs);
      const hitAt = Date.now();
      session.send('ponderhit');
      await session.expect(/^bestmove /, 10000 * SLOW);
      const after = Date.now() - hitAt;
      if (answer === 'at once') assert.ok(after < 1000 * SLOW, `bestmove ${after} ms after a hit at ${ponderMs} ms`);
      else assert.ok(after >= 1000, `bestmove ${after} ms after a hit at once`);
    }
    // Ponder miss: "stop" ends it with a move the GUI ignores; a search to
    // its depth limit before ponderhit still waits for it.
    session.send('position startpos moves d2d4');
    session.send('go ponder wtime 3000 btime 3000 depth 2');
    await sleep(500);
    assert.deepEqual(session.pending().filter((line) => line.startsWith('bestmove')), []);
    session.send('stop');
    assert.match(await session.expect(/^bestmove /, 3000 * SLOW), /^bestmove [a-h]/);
    session.send('go ponder wtime 3000 btime 3000 depth 2');
    await sleep(500);
    assert.deepEqual(session.pending().filter((line) => line.startsWith('bestmove')), []);
    session.send('ponderhit');
    assert.match(await session.expect(/^bestmove /, 3000 * SLOW), /^bestmove [a-h]/);
    // Mate scores in moves, from the side to move's point of view.
    const mates = [
      ['6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1', 'mate 1'],
      ['k7/8/1K6/8/8/8/8/7R b - - 0 1', 'mate -1'],
      ['k7/8/2K5/8/8/8/8/7R w - - 0 1', 'mate 2'],
    ];
    for (const [fen, score] of mates) {
      session.send(`position fen ${fen}`);
      session.send('go depth 6');
      await session.expect(/^bestmove /, 20000 * SLOW);
      const info = session.lines.filter((line) => line.startsWith('info depth 6 '));
      assert.ok(info.at(-1).includes(` score ${score} `), `${fen}: ${info.at(-1)}`);
    }
    // The end of input ends any search, and the program.
    for (const goLine of ['go depth 60', 'go movetime 600000', 'go infinite', 'go ponder wtime 600000 btime 600000']) {
      const s = await uci();
      s.send('position startpos');
      s.send(goLine);
      await sleep(300);
      const ended = Date.now();
      s.child.stdin.end();
      assert.equal(await s.waitExit(5000 * SLOW), 0, goLine);
      assert.ok(Date.now() - ended < 4000 * SLOW, goLine);
    }
  }));

  test(`${engine.name}: the UCI reader: long lines and floods during a search`, withFolder(async (folder, sessions) => {
    const session = startSession(engine.path, { cwd: folder });
    sessions.push(session);
    session.send('uci');
    await session.expect(/^uciok$/);
    // A position line of 36 KB is read whole; one of 50 KB is dropped.
    session.send(`position startpos moves e2e4${' '.repeat(36000)}`);
    session.send('go depth 1');
    const black = (await session.expect(/^bestmove /)).split(' ')[1];
    assert.ok(legalLine(START, ['e2e4', black]), black);
    session.send(`position startpos moves d2d4${' '.repeat(50000)}`);
    session.send('go depth 1');
    const stillBlack = (await session.expect(/^bestmove /)).split(' ')[1];
    assert.ok(legalLine(START, ['e2e4', stillBlack]), stillBlack);
    // 8,200 isready lines during an infinite search, then a 70 KB line: all
    // answered, and stop still seen.
    session.send('go infinite');
    await sleep(200);
    const readyBefore = session.lines.filter((line) => line === 'readyok').length;
    session.child.stdin.write('isready\n'.repeat(8200));
    session.send('x'.repeat(70000));
    session.send('stop');
    await session.expect(/^bestmove /, 10000 * SLOW);
    assert.equal(session.lines.filter((line) => line === 'readyok').length - readyBefore, 8200);
    // Commands that wait during a search fill no buffer for good.
    session.send('go infinite');
    await sleep(200);
    session.child.stdin.write('position startpos moves e2e4 e7e5\n'.repeat(3000));
    session.send('stop');
    await session.expect(/^bestmove /, 10000 * SLOW);
    session.send('isready');
    await session.expect(/^readyok$/, 10000 * SLOW);
    session.send('go depth 1');
    const white = (await session.expect(/^bestmove /, 10000 * SLOW)).split(' ')[1];
    assert.ok(legalLine(START, ['e2e4', 'e7e5', white]), white);
    session.send('quit');
    assert.equal(await session.waitExit(5000 * SLOW), 0);
    // 25,000 writes of nine bytes that never end on a newline (so the reader
    // is never empty between them), then go infinite and a quit in two
    // halves: every line is answered and the quit ends the run.
    const pieces = startSession(engine.path, { cwd: folder });
    sessions.push(pieces);
    pieces.child.stdin.write('uci\nposition startpos');
    for (let i = 0; i < 25000; i++) pieces.child.stdin.write('\nisready ');
    pieces.child.stdin.write('\ngo infinite\nqu');
    await sleep(500);
    pieces.child.stdin.write('it\n');
    assert.equal(await pieces.waitExit(10000 * SLOW), 0);
    assert.equal(pieces.lines.filter((line) => line === 'readyok').length, 25000);
    assert.equal(pieces.lines.filter((line) => line.startsWith('bestmove ')).length, 1);
  }));
}
