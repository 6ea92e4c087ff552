// The option table through both protocols and both builds: strength levels
// (UCI_LimitStrength, UCI_Elo, Skill Level), the book file and the book's
// weighted draw, and the calibration script on a tiny run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { cecpSession, executables, startSession, SANITIZED, uciSession } from './line_session.mjs';
import { Chess, playCoordinate } from '../driver/index.mjs';

const SLOW = SANITIZED ? 5 : 1;
const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

const UCI_OPTIONS = [
  'option name UCI_LimitStrength type check default false',
  'option name UCI_Elo type spin default 2400 min 800 max 2400',
  'option name Skill Level type spin default 20 min 0 max 20',
  'option name LevelSeed type spin default 0 min 0 max 2147483647',
  'option name BookFile type string default book.bin',
  'option name BookVariety type check default false',
  'option name UCI_Chess960 type check default false',
  'option name Classic type check default false',
  'option name EvalFile type string default <built-in>',
];
const CECP_OPTIONS = [
  'feature option="UCI_LimitStrength -check 0"',
  'feature option="UCI_Elo -spin 2400 800 2400"',
  'feature option="Skill_Level -spin 20 0 20"',
  'feature option="LevelSeed -spin 0 0 2147483647"',
  'feature option="BookFile -file book.bin"',
  'feature option="BookVariety -check 0"',
  'feature option="Classic -check 0"',
  'feature option="EvalFile -file <built-in>"',
];

// The start position's Polyglot key and a book for it: each entry's move
// with its weight.
const START_KEY = 0x463b96181691fc9cn;
const FIXTURE_WEIGHTS = { e2e4: 6, d2d4: 3, c2c4: 1, g1f3: 0 };

const square = (text) => (text.charCodeAt(0) - 97) + 8 * (Number(text[1]) - 1);

function bookBytes(key, weights) {
  const entries = Object.entries(weights);
  const bytes = Buffer.alloc(16 * entries.length);
  entries.forEach(([move, weight], i) => {
    bytes.writeBigUInt64BE(key, 16 * i);
    bytes.writeUInt16BE(square(move.slice(2, 4)) | (square(move.slice(0, 2)) << 6), 16 * i + 8);
    bytes.writeUInt16BE(weight, 16 * i + 10);
  });
  return bytes;
}

function withFolder(body) {
  return async () => {
    const folder = mkdtempSync(join(tmpdir(), 'orvel-options-'));
    try {
      await body(folder);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  };
}

// Sends the lines, then isready, and gives the lines printed before readyok.
async function uciReplies(session, lines) {
  const from = session.cursor;
  for (const line of lines) session.send(line);
  session.send('isready');
  await session.expect(/^readyok$/, 10000 * SLOW);
  return session.lines.slice(from, session.cursor - 1);
}

// One "go" from the position; the bestmove and the info lines before it.
async function uciSearch(session, position, go = 'go wtime 20000 btime 20000 movestogo 40') {
  const from = session.cursor;
  session.send(position);
  session.send(go);
  const line = await session.expect(/^bestmove /, 30000 * SLOW);
  return { move: line.split(' ')[1], info: session.lines.slice(from, session.cursor - 1) };
}

const depths = (info) => info.map((line) => /^info depth (\d+)/.exec(line)).filter(Boolean).map((m) => Number(m[1]));

const MIDDLEGAME = 'position fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9';
const MIDDLEGAME_FEN = MIDDLEGAME.slice('position fen '.length);

function legalIn(fen, move) {
  return Boolean(playCoordinate(new Chess(fen), move));
}

for (const engine of executables()) {
  test(`${engine.name}: UCI lists the options after the old ones and takes each without complaint`, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    try {
      const listed = session.lines.filter((line) => line.startsWith('option name '));
      assert.deepEqual(listed.slice(-UCI_OPTIONS.length), UCI_OPTIONS);
      const replies = await uciReplies(session, [
        'setoption name UCI_LimitStrength value true',
        'setoption name UCI_Elo value 1200',
        'setoption name Skill Level value 10',
        'setoption name BookVariety value true',
        'setoption name BookVariety value false',
        'setoption name Classic value true',
        'setoption name Classic value false',
        'setoption name UCI_LimitStrength value false',
        'setoption name No Such Thing value 3',
      ]);
      assert.deepEqual(replies.filter((line) => line.startsWith('info string')), [
        'info string unknown option: No Such Thing',
      ]);
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: CECP announces the options before done=1 and sets them with "option"`, withFolder(async (folder) => {
    const session = await cecpSession(engine, folder);
    try {
      const features = session.lines.filter((line) => line.startsWith('feature '));
      const done = features.indexOf('feature done=1');
      assert.deepEqual(features.slice(done - CECP_OPTIONS.length, done), CECP_OPTIONS);
      session.send('option No Such Thing=3');
      await session.expect(/^Error \(unknown option\): No Such Thing$/);
      // A level on move: thinking lines of a shallow search (the lowest
      // level's node budget), and a legal move.
      for (const line of ['option UCI_LimitStrength=1', 'option UCI_Elo=800', 'new', 'level 40 0:20 0', 'time 2000', 'otim 2000', 'go']) {
        session.send(line);
      }
      const move = await session.expect(/^move /, 30000 * SLOW);
      const from = session.lines.indexOf('depth score time nodes move');
      const thinking = session.lines.slice(from + 1).filter((line) => /^\d+ -?\d+ \d+ \d+ /.test(line));
      assert.ok(thinking.length > 0, session.lines.join('\n'));
      assert.ok(Math.max(...thinking.map((line) => Number(line.split(' ')[0]))) <= 4, thinking.join('\n'));
      assert.ok(legalIn('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', move.split(' ')[1]));
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: a level searches less deep and varies its move; full strength is deterministic`, withFolder(async (folder) => {
    const session = await uciSession(engine, folder);
    // Full strength of the frozen search: the same move on every search (the
    // default search keeps its histories from one search to the next).
    session.send('setoption name Classic value true');
    try {
      // Each row: the options, the deepest iteration allowed (0: no bound), how
      // many searches, whether the move may vary.
      const rows = [
        [[], 0, 3, false],
        [['UCI_LimitStrength value true', 'UCI_Elo value 750'], 2, 12, true],
        [['UCI_LimitStrength value false', 'Skill Level value 0'], 2, 3, true],
        [['Skill Level value 20', 'UCI_LimitStrength value true', 'UCI_Elo value 1350'], 3, 3, true],
      ];
      for (const [settings, deepest, searches, varies] of rows) {
        await uciReplies(session, settings.map((setting) => `setoption name ${setting}`));
        const moves = new Set();
        for (let i = 0; i < searches; i++) {
          // A fixed depth keeps full strength quick; a level holds to its own.
          const { move, info } = await uciSearch(session, MIDDLEGAME, 'go depth 5');
          assert.ok(legalIn(MIDDLEGAME_FEN, move), `${move} in ${MIDDLEGAME_FEN}`);
          const found = depths(info);
          assert.ok(found.length > 0, info.join('\n'));
          if (deepest) assert.ok(Math.max(...found) <= deepest, `${settings}: ${info.join('\n')}`);
          moves.add(move);
        }
        if (!varies) assert.equal(moves.size, 1, `${settings}: ${[...moves]}`);
        if (varies && searches >= 12) assert.ok(moves.size > 1, `${settings}: always ${[...moves]}`);
      }
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));

  test(`${engine.name}: BookFile, missing or bad, is reported and the engine searches instead`, withFolder(async (folder) => {
    mkdirSync(join(folder, 'a-folder'));
    writeFileSync(join(folder, 'short.bin'), Buffer.alloc(10));
    writeFileSync(join(folder, 'fixture.bin'), bookBytes(START_KEY, { e2e4: 1 }));
    // Each row: the value, the line it gives, whether the book then answers.
    const rows = [
      ['missing.bin', 'book missing.bin not found or not a regular file: playing without a book', false],
      ['a-folder', 'book a-folder not found or not a regular file: playing without a book', false],
      ['short.bin', 'book short.bin holds no entry: playing without book moves', false],
      ['', 'no book file: playing without a book', false],
      ['fixture.bin', 'book fixture.bin: 1 entries', true],
      [join(folder, 'fixture.bin'), `book ${join(folder, 'fixture.bin')}: 1 entries`, true],
    ];
    const uci = await uciSession(engine, folder);
    const cecp = await cecpSession(engine, folder);
    try {
      for (const [value, reply, answers] of rows) {
        const replies = await uciReplies(uci, [`setoption name BookFile value ${value}`]);
        assert.deepEqual(replies.filter((line) => line.startsWith('info string')), [`info string ${reply}`]);
        const { move, info } = await uciSearch(uci, 'position startpos', 'go depth 2');
        assert.equal(info.some((line) => line.startsWith('info depth')), !answers, info.join('\n'));
        if (answers) assert.equal(move, 'e2e4');

        const from = cecp.cursor;
        cecp.send(`option BookFile=${value}`);
        await cecp.expect((line) => line === `# ${reply}`);
        for (const line of ['new', 'sd 2', 'go']) cecp.send(line);
        await cecp.expect(/^move /, 20000 * SLOW);
        const lines = cecp.lines.slice(from, cecp.cursor);
        assert.equal(lines.includes('# Bookmove:move e2e4'), answers, lines.join('\n'));
        if (!answers) assert.ok(lines.some((line) => line === '# no book.bin found' || line.startsWith('# No Scuh Book-KEY')));
      }
    } finally {
      uci.send('quit');
      cecp.send('quit');
      await uci.waitExit();
      await cecp.waitExit();
    }
  }));

  test(`${engine.name}: BookVariety draws book moves by weight, never one of weight 0`, withFolder(async (folder) => {
    writeFileSync(join(folder, 'book.bin'), bookBytes(START_KEY, FIXTURE_WEIGHTS));
    const total = Object.values(FIXTURE_WEIGHTS).reduce((a, b) => a + b, 0);
    const session = await uciSession(engine, folder);
    try {
      // Each row: variety on or off, how many draws.
      for (const [variety, draws] of [[false, 20], [true, 400]]) {
        await uciReplies(session, [`setoption name BookVariety value ${variety}`]);
        const counts = {};
        for (let i = 0; i < draws; i++) {
          const { move } = await uciSearch(session, 'position startpos');
          counts[move] = (counts[move] ?? 0) + 1;
        }
        if (!variety) {
          assert.deepEqual(counts, { e2e4: draws });
          continue;
        }
        assert.equal(counts.g1f3, undefined, JSON.stringify(counts));
        for (const [move, weight] of Object.entries(FIXTURE_WEIGHTS)) {
          if (weight === 0) continue;
          const share = (counts[move] ?? 0) / draws;
          // Five standard deviations of the binomial share at most.
          const expected = weight / total;
          const spread = 5 * Math.sqrt((expected * (1 - expected)) / draws);
          assert.ok(Math.abs(share - expected) <= spread, `${move}: ${share} for ${expected} (${JSON.stringify(counts)})`);
        }
      }
    } finally {
      session.send('quit');
      await session.waitExit();
    }
  }));
}

const [first] = executables();
test('the calibration script plays a tiny match, judges its moves and prints its tables', { skip: !first || SANITIZED }, async () => {
  const { stdout } = await promisify(execFile)(process.execPath, [
    join(ROOT, 'scripts/calibrate.mjs'), '--engine', first.path, '--matches', '800:1000', '--games', '2',
    '--seconds', '2', '--concurrency', '2', '--judge-depth', '3',
  ], { cwd: ROOT, timeout: 300000 });
  // Each game names its balanced opening and the loss of each side.
  assert.match(stdout, /^800:1000 1: .* \(.*; opening [a-h][1-8][a-h][1-8]( [a-h][1-8][a-h][1-8]){3,}\) .*; loss A [\d.]+ B [\d.]+ cp a move/m);
  assert.match(stdout, /^\| level 800 \| level 1000 \| 2 \| \+\d =\d -\d \| [\d.]+% \| ([-+]\d+|-?Infinity) \| 15-35% \| (ok|off) \| [\d.]+ \| [\d.]+ \|$/m);
  for (const level of [800, 1000]) assert.match(stdout, new RegExp(`^\\| level ${level} \\| \\d+ \\| [\\d.]+ \\|$`, 'm'));
});
