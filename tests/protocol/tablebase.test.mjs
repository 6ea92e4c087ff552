// Syzygy endgame tables through both protocols and both builds: the root
// move and the score agree with the tables (checked against Debian's fathom
// probe when it is installed), the fifty-move rule counts from the FEN's
// halfmove field, the search's probes cut a five-man position whose captures
// lead into the tables, a build without the probing library, or a path
// without tables, says so in one line, and any run of path changes is safe.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { cecpSession, executables, uciSession, SANITIZED } from './line_session.mjs';
import { Chess, playCoordinate } from '../driver/index.mjs';

const SLOW = SANITIZED ? 5 : 1;
const TABLES = resolve(dirname(fileURLToPath(import.meta.url)), '../data/syzygy');
const FATHOM = '/usr/games/fathom';
// The 64-bit Linux build links the probing library when it is installed.
const PROBING_LIBRARY = '/usr/include/tbprobe.h';
const TABLES_FOUND = `Syzygy tables: 6 found in ${TABLES}, up to 4 men`;

// Each position with its result for the side to move and the moves the tables
// rate best (recorded from fathom): a win that stays one within the
// fifty-move rule, nearest to the next capture or pawn move; a loss put off
// the longest; any draw.
const POSITIONS = [
  { name: 'KQvK, won', fen: '8/8/8/4k3/8/8/8/4K2Q w - - 0 1', wdl: 'Win', best: ['h1c6'] },
  { name: 'KPvK, drawn', fen: '8/8/8/8/8/4k3/4P3/4K3 w - - 0 1', wdl: 'Draw', best: ['e1d1', 'e1f1'] },
  { name: 'KQvK, lost', fen: '8/8/8/4k3/8/8/8/4K2Q b - - 0 1', wdl: 'Loss', best: ['e5d6'] },
  {
    name: 'KBNvK, 58 plies to zeroing at halfmove 42: only two moves keep the win',
    fen: '8/8/3k4/8/8/8/8/K1BN4 w - - 42 1', wdl: 'Win', best: ['a1b2', 'c1e3'],
  },
  {
    name: 'KBNvK, the same at halfmove 43: a win the fifty-move rule draws',
    fen: '8/8/3k4/8/8/8/8/K1BN4 w - - 43 1', wdl: 'CursedWin', best: ['a1b2', 'c1e3'],
  },
];
// A won KQvKP position whose moves have every result (recorded from fathom):
// a queen move the pawn takes with promotion draws (the new queen falls) or
// loses (Qf1: exf1=Q stands).
const EVERY_RESULT = {
  fen: '4k3/8/8/8/8/8/4p3/2K4Q w - - 0 1',
  Win: ['c1b1', 'c1b2', 'c1c2', 'c1d2', 'h1e1', 'h1g1', 'h1e4', 'h1h4', 'h1h5', 'h1c6', 'h1a8', 'h1h8'],
  Draw: ['h1d1', 'h1g2', 'h1h2', 'h1f3', 'h1h3', 'h1d5', 'h1h6', 'h1b7', 'h1h7'],
  Loss: ['h1f1'],
};
// Five men, not in the tables: the queen's capture of the rook leads into KQvKP.
const FIVE_MEN = '3r3k/p7/8/8/8/8/3Q4/6K1 w - - 0 1';

const FLIP = { Win: 'Loss', CursedWin: 'BlessedLoss', Draw: 'Draw', BlessedLoss: 'CursedWin', Loss: 'Win' };
const ORDER = { Loss: 0, BlessedLoss: 1, Draw: 2, CursedWin: 3, Win: 4 };

const LISTS = { Win: 'WinningMoves', CursedWin: 'DrawingMoves', Draw: 'DrawingMoves', BlessedLoss: 'DrawingMoves', Loss: 'LosingMoves' };

// fathom's result for the side to move, its distance to zeroing, the moves
// of each result (in SAN) and the first move of its line; null when it
// cannot probe the position (this version fails on some positions with a
// bare king to move).
function probe(fen) {
  let out;
  try {
    out = execFileSync(FATHOM, [`--path=${TABLES}`, fen], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return null;
  }
  const tag = (name) => new RegExp(`\\[${name} "([^"]*)"\\]`).exec(out)[1];
  const moves = (name) => tag(name).split(', ').filter(Boolean);
  const line = out.split('\n').find((text) => /^1\./.test(text)) ?? '';
  return {
    wdl: tag('WDL'), dtz: Number(tag('DTZ')), first: line.replace(/^1\.(\.\.)?\s*/, '').split(/[\s{]/)[0],
    WinningMoves: moves('WinningMoves'), DrawingMoves: moves('DrawingMoves'), LosingMoves: moves('LosingMoves'),
  };
}

// The best moves by fathom's probes of the positions after each move (with
// their halfmove clocks): the best result, then the shortest distance to
// zeroing for a win (0 for a capture, a pawn move or a mate), the longest
// for a loss; null when a position after a move cannot be probed.
function bestByPositionsAfter(fen) {
  const rated = [];
  for (const move of new Chess(fen).moves({ verbose: true })) {
    const child = new Chess(fen);
    child.move(move);
    const coordinate = move.from + move.to + (move.promotion ?? '');
    if (child.isCheckmate()) {
      rated.push({ coordinate, wdl: 'Win', distance: 0 });
      continue;
    }
    const after = probe(child.fen());
    if (!after) return null;
    const zeroing = move.piece === 'p' || Boolean(move.captured);
    rated.push({ coordinate, wdl: FLIP[after.wdl], distance: zeroing ? 0 : after.dtz });
  }
  const top = Math.max(...rated.map(({ wdl }) => ORDER[wdl]));
  const kept = rated.filter(({ wdl }) => ORDER[wdl] === top);
  const distances = kept.map(({ distance }) => distance);
  const want = top > ORDER.Draw ? Math.min(...distances) : top < ORDER.Draw ? Math.max(...distances) : null;
  return kept.filter(({ distance }) => want === null || distance === want).map(({ coordinate }) => coordinate).sort();
}

const sanOf = (fen, coordinate) => playCoordinate(new Chess(fen), coordinate).san;

test('the recorded positions agree with fathom', { skip: !existsSync(FATHOM) && 'no fathom' }, () => {
  for (const { name, fen, wdl, best } of POSITIONS) {
    const root = probe(fen);
    assert.equal(root.wdl, wdl, name);
    const san = best.map((move) => sanOf(fen, move));
    for (const move of san) assert.ok(root[LISTS[wdl]].includes(move), `${name}: ${move} not in ${root[LISTS[wdl]]}`);
    assert.ok(san.includes(root.first), `${name}: fathom plays ${root.first}`);
    const after = bestByPositionsAfter(fen);
    if (after) assert.deepEqual(after, [...best].sort(), name);
  }
});

test('the recorded results of every move agree with fathom', { skip: !existsSync(FATHOM) && 'no fathom' }, () => {
  const root = probe(EVERY_RESULT.fen);
  for (const [wdl, list] of [['Win', 'WinningMoves'], ['Draw', 'DrawingMoves'], ['Loss', 'LosingMoves']]) {
    // fathom writes its moves without check marks.
    const san = EVERY_RESULT[wdl].map((move) => sanOf(EVERY_RESULT.fen, move).replace(/[+#]$/, ''));
    assert.deepEqual(san.sort(), [...root[list]].sort(), wdl);
  }
});

function withFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-tables-'));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// The last info line with a score and the best move of a fixed-depth search.
async function search(session, fen, depth) {
  session.send(`position fen ${fen}`);
  session.send(`go depth ${depth}`);
  const from = session.lines.length;
  const bestmove = await session.expect(/^bestmove /, 60000 * SLOW);
  const info = session.lines.slice(from).filter((line) => /^info .*\bscore /.test(line));
  assert.ok(info.length > 0, session.lines.join('\n'));
  const last = info[info.length - 1];
  const [, kind, value] = /\bscore (cp|mate) (-?\d+)/.exec(last);
  return { move: bestmove.split(' ')[1], kind, value: Number(value), info };
}

// Whether a score says what the tables say.
function scoreAgrees(wdl, { kind, value }) {
  if (wdl === 'Win') return kind === 'mate' ? value > 0 : value >= 10000;
  if (wdl === 'Loss') return kind === 'mate' ? value < 0 : value <= -10000;
  return kind === 'cp' && value === 0;
}

// Replies to the lines just sent, up to the readyok that follows them.
async function repliesTo(session, lines) {
  for (const line of lines) session.send(line);
  const from = session.lines.length;
  session.send('isready');
  await session.expect(/^readyok$/);
  return session.lines.slice(from).filter((line) => line !== 'readyok');
}

// A run of path changes as GUIs and users make them, each with the reply it
// gets and whether the tables answer after it: off and on again, a folder
// named twice or with a trailing slash (each counts once), a missing
// folder, a list with a folder that holds no table, another set of tables
// and back. `folder` holds no table; its subfolder `one` holds KQvK alone.
function pathChanges(folder) {
  const found = (path, count = 6, men = 4) => `Syzygy tables: ${count} found in ${path}, up to ${men} men`;
  const off = 'Syzygy tables off';
  const missing = join(folder, 'missing');
  const one = join(folder, 'one');
  return [
    [TABLES, found(TABLES), true],
    ['<empty>', off, false],
    [TABLES, found(TABLES), true],
    [TABLES, found(TABLES), true],
    [`${TABLES}:${TABLES}`, found(`${TABLES}:${TABLES}`), true],
    [`${TABLES}/`, found(`${TABLES}/`), true],
    [missing, `no Syzygy tables found in ${missing}`, false],
    [TABLES, found(TABLES), true],
    [`${folder}:${TABLES}:${missing}`, found(`${folder}:${TABLES}:${missing}`), true],
    [one, found(one, 1, 3), true],
    ['<empty>', off, false],
    ['<empty>', off, false],
    [folder, `no Syzygy tables found in ${folder}`, false],
    [TABLES, found(TABLES), true],
  ];
}

function withTablesFolder(body) {
  return withFolder(async (folder) => {
    mkdirSync(join(folder, 'one'));
    for (const file of ['KQvK.rtbw', 'KQvK.rtbz']) copyFileSync(join(TABLES, file), join(folder, 'one', file));
    await body(folder);
  });
}

// Won for the side to move: a table's score when the tables answer.
const KQVK = POSITIONS[0].fen;

for (const engine of executables()) {
  const probing = engine.name === 'orvel64' && existsSync(PROBING_LIBRARY);

  test(`${engine.name}: the root move and the score follow the tables; without them the same positions are searched`, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      const empty = await repliesTo(session, ['setoption name SyzygyPath value <empty>']);
      const loaded = await repliesTo(session, [`setoption name SyzygyPath value ${TABLES}`]);
      if (!probing) {
        assert.deepEqual(loaded, [`info string no Syzygy tables in this build: ${TABLES} not loaded`]);
      } else {
        assert.deepEqual(empty, ['info string Syzygy tables off']);
        assert.deepEqual(loaded, [`info string ${TABLES_FOUND}`]);
        for (const { name, fen, wdl, best } of POSITIONS) {
          const found = await search(session, fen, 6);
          assert.ok(best.includes(found.move), `${name}: ${found.move} is not one of ${best}`);
          assert.ok(scoreAgrees(wdl, found), `${name}: ${found.info.at(-1)}`);
          assert.ok(found.info.every((line) => / nps \d+ tbhits \d+ time \d+ pv /.test(line)), found.info.join('\n'));
        }
        // The search's probes after the captures: a table's win for the queen.
        const five = await search(session, FIVE_MEN, 7);
        assert.equal(five.move, 'd2d8');
        assert.ok(scoreAgrees('Win', five), five.info.at(-1));
        assert.ok(Number(/ tbhits (\d+)/.exec(five.info.at(-1))[1]) > 0, five.info.at(-1));
        // A probe limit of 0 leaves the search to itself.
        await repliesTo(session, ['setoption name SyzygyProbeLimit value 0', 'ucinewgame']);
        const limited = await search(session, FIVE_MEN, 7);
        assert.ok(limited.kind === 'cp' && limited.value < 10000, limited.info.at(-1));
        assert.ok(limited.info.every((line) => !line.includes('tbhits')), limited.info.join('\n'));
        await repliesTo(session, ['setoption name SyzygyProbeLimit value 7', 'setoption name SyzygyPath value <empty>', 'ucinewgame']);
      }
      // Without tables: a legal move, an evaluation's score, no tbhits.
      for (const { name, fen } of [...POSITIONS, { name: 'five men', fen: FIVE_MEN }]) {
        const found = await search(session, fen, 6);
        assert.ok(playCoordinate(new Chess(fen), found.move), `${name}: ${found.move}`);
        assert.ok(found.kind === 'mate' || Math.abs(found.value) < 10000, `${name}: ${found.info.at(-1)}`);
        assert.ok(found.info.every((line) => !line.includes('tbhits')), found.info.join('\n'));
      }
      // A folder without tables is one line, and the engine goes on.
      assert.deepEqual(await repliesTo(session, [`setoption name SyzygyPath value ${folder}`]), [
        probing ? `info string no Syzygy tables found in ${folder}` : `info string no Syzygy tables in this build: ${folder} not loaded`,
      ]);
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: MultiPV and searchmoves in a table position: each line has its own move's result`, {
    skip: !probing && 'no probing library in this build',
  }, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    // The deepest iteration's lines: [move, result by the score, wdl].
    const lines = async (fen, go) => {
      session.send(`position fen ${fen}`);
      const from = session.lines.length;
      session.send(go);
      await session.expect(/^bestmove /, 60000 * SLOW);
      const info = session.lines.slice(from).filter((line) => / score .* pv /.test(line) && !/bound /.test(line));
      const depth = Math.max(...info.map((line) => Number(/^info depth (\d+)/.exec(line)[1])));
      return info.filter((line) => line.startsWith(`info depth ${depth} `)).map((line) => {
        const score = { kind: / score (cp|mate) /.exec(line)[1], value: Number(/ score \w+ (-?\d+)/.exec(line)[1]) };
        const result = ['Win', 'Draw', 'Loss'].find((wdl) => scoreAgrees(wdl, score));
        return { move: / pv (\S+)/.exec(line)[1], result, wdl: / wdl (\d+ \d+ \d+) /.exec(line)[1], line };
      });
    };
    const certain = { Win: '1000 0 0', Draw: '0 1000 0', Loss: '0 0 1000' };
    const resultOf = (move) => ['Win', 'Draw', 'Loss'].find((wdl) => EVERY_RESULT[wdl].includes(move));
    try {
      await repliesTo(session, [`setoption name SyzygyPath value ${TABLES}`, 'setoption name UCI_ShowWDL value true']);
      const all = EVERY_RESULT.Win.length + EVERY_RESULT.Draw.length + EVERY_RESULT.Loss.length;
      for (const count of [3, 8, 30]) {
        await repliesTo(session, [`setoption name MultiPV value ${count}`]);
        const found = await lines(EVERY_RESULT.fen, 'go depth 5');
        const text = found.map(({ line }) => line).join('\n');
        assert.equal(found.length, Math.min(count, all), text);
        assert.equal(new Set(found.map(({ move }) => move)).size, found.length, text);
        for (const { move, result, wdl, line } of found) {
          assert.equal(result, resultOf(move), line);
          assert.equal(wdl, certain[result], line);
        }
        // Best first: the wins, then the draws, then the loss.
        const order = found.map(({ result }) => ['Win', 'Draw', 'Loss'].indexOf(result));
        assert.deepEqual(order, [...order].sort(), text);
      }
      await repliesTo(session, ['setoption name MultiPV value 1']);
      // A restricted root: the best of the moves allowed, with its own result.
      for (const moves of [['h1f1'], ['h1d1'], ['h1d1', 'h1f1'], ['h1f1', 'h1d1', 'c1d2']]) {
        const [line] = await lines(EVERY_RESULT.fen, `go depth 5 searchmoves ${moves.join(' ')}`);
        const best = ['Win', 'Draw', 'Loss'].find((wdl) => moves.some((move) => resultOf(move) === wdl));
        assert.ok(moves.includes(line.move) && resultOf(line.move) === best, `${moves}: ${line.line}`);
        assert.equal(line.result, best, line.line);
        assert.equal(line.wdl, certain[best], line.line);
      }
      // Draws the tables prove, one of them a win the fifty-move rule draws.
      for (const { fen } of POSITIONS.filter(({ wdl }) => wdl === 'Draw' || wdl === 'CursedWin')) {
        const [line] = await lines(fen, 'go depth 6');
        assert.match(line.line, / score cp 0 wdl 0 1000 0 /);
      }
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: UCI: any run of SyzygyPath changes, a search after each, keeps the engine sound`, withTablesFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      for (const [path, reply, answers] of pathChanges(folder)) {
        const expected = probing ? reply : `no Syzygy tables in this build: ${path} not loaded`;
        assert.deepEqual(await repliesTo(session, [`setoption name SyzygyPath value ${path}`]), [`info string ${expected}`]);
        const found = await search(session, KQVK, 4);
        assert.equal(scoreAgrees('Win', found), probing && answers, `${path}: ${found.info.at(-1)}`);
      }
      session.send('quit');
      assert.equal(await session.waitExit(), 0);
      assert.equal(session.stderr, '');
    } finally {
      session.kill();
    }
  }));

  test(`${engine.name}: CECP: the same run of "egtpath syzygy" changes, a search after each`, withTablesFolder(async (folder) => {
    const session = await cecpSession(engine, folder);
    try {
      for (const [path, reply, answers] of pathChanges(folder)) {
        session.send(`egtpath syzygy ${path}`);
        const expected = probing ? reply : `no Syzygy tables in this build: ${path} not loaded`;
        assert.equal(await session.expect(/^# .*Syzygy/), `# ${expected}`);
        for (const line of ['new', 'force', `setboard ${KQVK}`, 'level 40 5 0', 'sd 4', 'post', 'go']) session.send(line);
        const from = session.cursor;
        await session.expect(/^move /, 60000 * SLOW);
        const scores = session.lines.slice(from, session.cursor).map((line) => /^\d+ (-?\d+) \d+ \d+ /.exec(line))
          .filter(Boolean).map((m) => Number(m[1]));
        assert.ok(scores.length > 0, session.lines.slice(from).join('\n'));
        assert.equal(scores.at(-1) >= 10000, probing && answers, `${path}: ${scores}`);
      }
      session.send('quit');
      assert.equal(await session.waitExit(), 0);
      assert.equal(session.stderr, '');
    } finally {
      session.kill();
    }
  }));

  test(`${engine.name}: CECP announces egt="syzygy" and takes the path from "egtpath syzygy"`, withFolder(async (folder) => {
    const session = await cecpSession(engine, folder);
    try {
      assert.ok(session.lines.includes('feature egt="syzygy"'), session.lines.join('\n'));
      const [position] = POSITIONS.filter(({ fen }) => fen.includes(' 42 '));
      session.send(`egtpath syzygy ${TABLES}`);
      await session.expect(probing ? new RegExp(`^# ${TABLES_FOUND}$`) : /^# no Syzygy tables in this build: /);
      for (const line of ['new', 'force', `setboard ${position.fen}`, 'sd 5', 'go']) session.send(line);
      const reply = (await session.expect(/^move /, 60000 * SLOW)).split(' ')[1];
      if (probing) assert.ok(position.best.includes(reply), `${reply} is not one of ${position.best}`);
      else assert.ok(playCoordinate(new Chess(position.fen), reply), reply);
      session.send('ping 1');
      await session.expect(/^pong 1$/);
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));
}
