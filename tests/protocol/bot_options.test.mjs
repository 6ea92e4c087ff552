// The options a bot bridge sets from its default configuration (lichess-bot:
// Move Overhead, Threads, Hash, SyzygyPath, UCI_ShowWDL), through both
// builds: each is taken without complaint in both protocols, Move Overhead
// comes off the time budget of both, and UCI_ShowWDL puts win/draw/loss
// shares after the score of every info line. Over CECP the names are read
// as python-chess reads feature lines: an option's name ends at a blank.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cecpSession, executables, uciSession, SANITIZED } from './line_session.mjs';

const SLOW = SANITIZED ? 5 : 1;

function withFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-bot-'));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

async function repliesTo(session, lines) {
  for (const line of lines) session.send(line);
  const from = session.lines.length;
  session.send('isready');
  await session.expect(/^readyok$/);
  return session.lines.slice(from).filter((line) => line !== 'readyok');
}

// Each row: the protocol, the overhead, the lines of a move of one and a
// half seconds, and a bound on how long the move takes (milliseconds).
// Without an overhead the search spends most of the budget; an overhead of
// 1.2 s leaves about 0.15 s (0.25 s of "st").
const OVERHEAD_CASES = [
  // A fixed time is used to its end (on a clock the search may stop sooner).
  { protocol: 'uci', overhead: 0, lines: ['position startpos', 'go movetime 1500'], atLeast: 800 },
  { protocol: 'uci', overhead: 1200, lines: ['position startpos', 'go wtime 1500 btime 1500 movestogo 1'], below: 1000 },
  { protocol: 'uci', overhead: 1200, lines: ['position startpos', 'go movetime 1500'], below: 1000 },
  { protocol: 'cecp', overhead: 0, lines: ['new', 'st 1.5', 'force', 'go'], atLeast: 800 },
  { protocol: 'cecp', overhead: 1200, lines: ['new', 'st 1.5', 'force', 'go'], below: 1000 },
  // The name as the UCI option has it, which CECP also takes.
  { protocol: 'cecp', overhead: 1200, lines: ['new', 'st 1.5', 'force', 'go'], below: 1000, name: 'Move Overhead' },
  // One move in a minute with 3 s left: a budget of 1 s before the overhead.
  { protocol: 'cecp', overhead: 1200, lines: ['new', 'level 1 1 0', 'time 300', 'otim 300', 'force', 'go'], below: 1000 },
];

for (const engine of executables()) {
  test(`${engine.name}: lichess-bot's default UCI options are all taken`, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      const replies = await repliesTo(session, [
        'setoption name Move Overhead value 100',
        'setoption name Threads value 2',
        'setoption name Hash value 16',
        'setoption name SyzygyPath value ./syzygy/',
        'setoption name UCI_ShowWDL value true',
      ]);
      // The one reply: no tables there (or none in this build), not an error.
      assert.equal(replies.length, 1, replies.join('\n'));
      assert.match(replies[0], /^info string no Syzygy tables (found in \.\/syzygy\/|in this build: \.\/syzygy\/ not loaded)$/);
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: lichess-bot's xboard configuration is known and taken as python-chess sends it`, withFolder(async (folder) => {
    const session = await cecpSession(engine, folder);
    try {
      // python-chess's names: an option's up to its first blank, "memory",
      // "cores" and "egtpath TYPE" from the features memory, smp and egt.
      const features = session.lines.filter((line) => line.startsWith('feature '));
      const known = new Set();
      for (const line of features) {
        const option = /^feature option="(.*)"$/.exec(line);
        if (option) {
          const [name, type] = option[1].split(' ');
          assert.match(type, /^-(spin|check|file|path|string|combo|button|save|reset)$/, line);
          known.add(name);
        }
      }
      if (features.includes('feature memory=1')) known.add('memory');
      if (features.includes('feature smp=1')) known.add('cores');
      for (const egt of /^feature egt="(.*)"$/.exec(features.find((line) => line.startsWith('feature egt=')) ?? '')?.[1].split(',') ?? []) {
        known.add(`egtpath ${egt}`);
      }
      const configuration = { memory: 64, cores: 2, 'egtpath syzygy': './syzygy/', Move_Overhead: 100 };
      assert.deepEqual(Object.keys(configuration).filter((name) => !known.has(name)), [], [...known].join(', '));
      const sent = Object.entries(configuration).map(([name, value]) =>
        (['memory', 'cores'].includes(name) || name.startsWith('egtpath ') ? `${name} ${value}` : `option ${name}=${value}`));
      for (const line of sent) session.send(line);
      const from = session.lines.length;
      session.send('ping 1');
      await session.expect(/^pong 1$/);
      const replies = session.lines.slice(from).filter((line) => line !== 'pong 1');
      const errors = session.lines.filter((line) => /^(Error|Illegal)/.test(line));
      assert.deepEqual(errors, []);
      assert.ok(replies.every((line) => /^# no Syzygy tables/.test(line)), replies.join('\n'));
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: Move Overhead comes off the budget of both protocols`, withFolder(async (folder) => {
    for (const { protocol, overhead, lines, atLeast, below, name = 'Move_Overhead' } of OVERHEAD_CASES) {
      const session = protocol === 'uci' ? await uciSession(engine, folder) : await cecpSession(engine, folder);
      try {
        session.send(protocol === 'uci' ? `setoption name Move Overhead value ${overhead}` : `option ${name}=${overhead}`);
        const started = Date.now();
        for (const line of lines) session.send(line);
        await session.expect(protocol === 'uci' ? /^bestmove / : /^move /, 20000 * SLOW);
        const elapsed = Date.now() - started;
        const what = `${protocol} overhead ${overhead} (${lines.at(-1)}): ${elapsed} ms`;
        if (atLeast !== undefined) assert.ok(elapsed >= atLeast, what);
        if (below !== undefined && !SANITIZED) assert.ok(elapsed < below, what);
      } finally {
        session.send('quit');
        await session.waitExit();
      }
    }
  }));

  test(`${engine.name}: UCI_ShowWDL puts "wdl W D L" after the score of every info line`, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      // Each row: a position and what its lines must show.
      const rows = [
        { fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', depth: 6 },
        // A queen up: the win share leads.
        { fen: '4k3/8/8/8/8/8/3QPPPP/4K3 w - - 0 1', depth: 6, winning: true },
        // Mate in one: certain.
        { fen: '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1', depth: 3, mate: true },
        // Draws the rules prove: no mate can come (king and knight against
        // king), and every move reaches the hundredth half-move without mate.
        { fen: '8/8/8/4k3/8/8/8/4K1N1 w - - 0 1', depth: 6, drawn: true },
        { fen: '8/8/8/4k3/8/8/8/4K2Q w - - 99 1', depth: 6, drawn: true },
      ];
      await repliesTo(session, ['setoption name UCI_ShowWDL value true']);
      for (const { fen, depth, winning, mate, drawn } of rows) {
        session.send(`position fen ${fen}`);
        const from = session.lines.length;
        session.send(`go depth ${depth}`);
        await session.expect(/^bestmove /, 30000 * SLOW);
        const info = session.lines.slice(from).filter((line) => / score /.test(line));
        assert.ok(info.length > 0, session.lines.join('\n'));
        for (const line of info) {
          const parts = / score (cp -?\d+|mate -?\d+)( lowerbound| upperbound)? wdl (\d+) (\d+) (\d+) nodes /.exec(line);
          assert.ok(parts, line);
          const [w, d, l] = parts.slice(3).map(Number);
          assert.equal(w + d + l, 1000, line);
          const score = Number(parts[1].split(' ')[1]);
          if (parts[1].startsWith('cp') && score > 0) assert.ok(w >= l, line);
          if (parts[1].startsWith('cp') && score < 0) assert.ok(w <= l, line);
        }
        const last = info.at(-1);
        if (winning) assert.ok(Number(/ wdl (\d+)/.exec(last)[1]) > 500, last);
        if (mate) assert.match(last, / score mate 1 wdl 1000 0 0 /);
        if (drawn) assert.match(last, / score cp 0 wdl 0 1000 0 /);
      }
      // Stalemate: a certain draw.
      session.send('position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1');
      session.send('go depth 3');
      await session.expect(/^info depth 0 score cp 0 wdl 0 1000 0$/);
      await session.expect(/^bestmove 0000$/);
      // Off again: the lines as they were.
      await repliesTo(session, ['setoption name UCI_ShowWDL value false']);
      session.send('position startpos');
      const from = session.lines.length;
      session.send('go depth 4');
      await session.expect(/^bestmove /, 30000 * SLOW);
      const info = session.lines.slice(from).filter((line) => / score /.test(line));
      assert.ok(info.length > 0 && info.every((line) => !line.includes(' wdl ')), info.join('\n'));
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));
}
