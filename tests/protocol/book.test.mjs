// The opening book through the real executables: a working directory with
// Debian's gnuchess-book file as book.bin, and one with no book at all.
import { test } from 'node:test';
import assert from 'node:assert';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const REAL_BOOK = '/usr/share/games/gnuchess/book.bin';
const POLYGLOT = '/usr/games/polyglot';

// White wins the first game, loses the second and draws the third: polyglot
// keeps the moves of the side that did not lose.
const GAMES_PGN = `[Event "1"]
[Result "1-0"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 1-0

[Event "2"]
[Result "0-1"]

1. d4 d5 2. c4 e6 3. Nc3 Nf6 0-1

[Event "3"]
[Result "1/2-1/2"]

1. e4 c5 2. Nf3 d6 1/2-1/2
`;

const engines = [
  ['orvel64', process.env.ORVEL64],
  ['orvel', process.env.ORVEL32],
].filter(([, exe]) => exe).map(([name, exe]) => [name, path.resolve(exe)]);

// Position keys of the published Polyglot reference.
const START_KEY = 0x463b96181691fc9cn;
const AFTER_E4 = 0x823c9b50fd114196n;
const AFTER_E4_D5 = 0x0756b94461c50fb0n;
const AFTER_E4_D5_E5 = 0x662fafb965db29d4n;

const GUI_START = ['xboard', 'protover 2', 'new', 'sd 2', 'level 40 5 0', 'time 30000', 'otim 30000'];

// Feeds the lines to the engine, then "quit"; resolves with its output.
function run(exe, cwd, lines, timeoutMs = 120000) {
  return new Promise((resolve, reject) => {
    const child = spawn(exe, [], { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
    let out = '';
    let err = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`timed out; output so far:\n${out}`));
    }, timeoutMs);
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('error', reject);
    child.on('close', (code) => {
      clearTimeout(timer);
      if (code !== 0) reject(new Error(`exit ${code}\n${err}\n${out}`));
      else resolve(out.split('\n'));
    });
    child.stdin.write([...lines, 'quit', ''].join('\n'));
    child.stdin.end();
  });
}

const squareName = (s) => 'abcdefgh'[s & 7] + String((s >> 3) + 1);

// Move text of a Polyglot book move, castling written as the king's step.
function bookMoveText(move) {
  const to = move & 63;
  const from = (move >> 6) & 63;
  const castles = { '4:7': 6, '4:0': 2, '60:63': 62, '60:56': 58 };
  const promotion = ' nbrq'[(move >> 12) & 7] ?? ' ';
  // Read as castling: in the positions asked here only a king could make these.
  const king = `${from}:${to}` in castles;
  const text = squareName(from) + squareName(king ? castles[`${from}:${to}`] : to);
  return promotion === ' ' ? text : text + promotion;
}

// The moves of the book's highest weight for a key, read entry by entry.
function bestBookMoves(bytes, key) {
  let best = 0;
  let moves = [];
  for (let i = 0; i + 16 <= bytes.length; i += 16) {
    if (bytes.readBigUInt64BE(i) !== key) continue;
    const move = bytes.readUInt16BE(i + 8);
    const weight = bytes.readUInt16BE(i + 10);
    if (weight > best) {
      best = weight;
      moves = [];
    }
    if (weight === best && weight > 0) moves.push(bookMoveText(move));
  }
  return moves;
}

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'orvel-book-'));
}

const bookLines = (out) => out.filter((l) => l.startsWith('# Bookmove:'));
const moveLines = (out) => out.filter((l) => /^move \S+$/.test(l));
const HEADER = 'depth score time nodes move';

// Knight moves that return to the initial position every four plies.
const shuffle = (plies) =>
  Array.from({ length: plies }, (_, i) => `usermove ${['g1f3', 'g8f6', 'f3g1', 'f6g8'][i % 4]}`);

for (const [name, exe] of engines) {
  test(`${name}: book moves from the gnuchess book`, { skip: !fs.existsSync(REAL_BOOK) && 'no gnuchess book' }, async () => {
    const bytes = fs.readFileSync(REAL_BOOK);
    const dir = tempDir();
    fs.symlinkSync(REAL_BOOK, path.join(dir, 'book.bin'));
    const cases = [
      { what: 'black answers 1. e4', lines: ['usermove e2e4'], key: AFTER_E4 },
      { what: 'white to move at the start', lines: ['go'], key: START_KEY },
      { what: 'white after 1. e4 d5 (a capture)', lines: ['force', 'usermove e2e4', 'usermove d7d5', 'go'], key: AFTER_E4_D5 },
      // 32 plies played: the last ply at which the book is asked.
      { what: 'the start position at ply 32', lines: ['force', ...shuffle(32), 'go'], key: START_KEY },
    ];
    for (const c of cases) {
      const expected = bestBookMoves(bytes, c.key);
      assert.ok(expected.length > 0, `the book has ${c.what}`);
      const out = await run(exe, dir, [...GUI_START, ...c.lines]);
      const books = bookLines(out);
      assert.strictEqual(books.length, 1, `${c.what}: one book line\n${out.join('\n')}`);
      const played = books[0].slice('# Bookmove:move '.length);
      assert.ok(books[0].startsWith('# Bookmove:move '), books[0]);
      assert.ok(expected.includes(played), `${c.what}: ${played} not among ${expected}`);
      // The book move is the reply, with no search.
      assert.deepStrictEqual(moveLines(out), [`move ${played}`], c.what);
      assert.ok(!out.includes(HEADER), `${c.what}: no search`);
      assert.ok(!out.some((l) => l.startsWith('# No Scuh') || l.startsWith('# no book')), c.what);
    }
    fs.rmSync(dir, { recursive: true });
  });

  test(`${name}: positions not in the book, and past ply 32`, { skip: !fs.existsSync(REAL_BOOK) && 'no gnuchess book' }, async () => {
    const bytes = fs.readFileSync(REAL_BOOK);
    assert.deepStrictEqual(bestBookMoves(bytes, AFTER_E4_D5_E5), []);
    const dir = tempDir();
    fs.symlinkSync(REAL_BOOK, path.join(dir, 'book.bin'));

    let out = await run(exe, dir, [...GUI_START, 'force', 'usermove e2e4', 'usermove d7d5', 'usermove e4e5', 'go']);
    const missing = `# No Scuh Book-KEY: ${AFTER_E4_D5_E5.toString(10)}`;
    const at = out.indexOf(missing);
    assert.ok(at >= 0, out.join('\n'));
    assert.ok(at < out.indexOf(HEADER), 'the message comes before the search');
    assert.strictEqual(bookLines(out).length, 0);
    assert.strictEqual(moveLines(out).length, 1);

    // Ply 33: black to move after g1f3; the book is not asked at all.
    out = await run(exe, dir, [...GUI_START, 'force', ...shuffle(33), 'go']);
    assert.ok(!out.some((l) => l.startsWith('# Bookmove') || l.startsWith('# No Scuh') || l.startsWith('# no book')),
      out.join('\n'));
    assert.ok(out.includes(HEADER));
    assert.strictEqual(moveLines(out).length, 1);
    fs.rmSync(dir, { recursive: true });
  });

  // A book made by Debian's polyglot from three games; castling is stored as
  // e1h1 and must come back as e1g1.
  test(`${name}: a book built with polyglot make-book`, { skip: !fs.existsSync(POLYGLOT) && 'no polyglot' }, async () => {
    const dir = tempDir();
    fs.writeFileSync(path.join(dir, 'games.pgn'), GAMES_PGN);
    execFileSync(POLYGLOT, ['make-book', '-pgn', 'games.pgn', '-bin', 'book.bin', '-min-game', '1'], { cwd: dir, stdio: 'ignore' });
    const bytes = fs.readFileSync(path.join(dir, 'book.bin'));
    assert.deepStrictEqual(bestBookMoves(bytes, START_KEY), ['e2e4']);
    const cases = [
      { lines: ['go'], move: 'e2e4' },
      { lines: ['usermove e2e4'], move: 'c7c5' },
      { lines: ['force', ...'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6'.split(' ').map((m) => `usermove ${m}`), 'go'], move: 'e1g1' },
    ];
    for (const c of cases) {
      const out = await run(exe, dir, [...GUI_START, ...c.lines]);
      assert.deepStrictEqual(bookLines(out), [`# Bookmove:move ${c.move}`], out.join('\n'));
      assert.deepStrictEqual(moveLines(out), [`move ${c.move}`]);
    }
    fs.rmSync(dir, { recursive: true });
  });

  test(`${name}: no book.bin in the working directory`, async () => {
    const dir = tempDir();
    const out = await run(exe, dir, [...GUI_START, 'usermove e2e4']);
    const at = out.indexOf('# no book.bin found');
    assert.ok(at >= 0, out.join('\n'));
    assert.ok(at < out.indexOf(HEADER), 'the message comes before the search');
    assert.strictEqual(out.filter((l) => l === '# no book.bin found').length, 1);
    assert.strictEqual(bookLines(out).length, 0);
    assert.strictEqual(moveLines(out).length, 1);
    fs.rmSync(dir, { recursive: true });
  });
}

// One 16-byte Polyglot entry.
function bookEntry(key, move, weight) {
  const b = Buffer.alloc(16);
  b.writeBigUInt64BE(key, 0);
  b.writeUInt16BE(move, 8);
  b.writeUInt16BE(weight, 10);
  return b;
}

const squareNumber = (name) => name.charCodeAt(0) - 97 + 8 * (Number(name[1]) - 1);
const bookMove = (text) => (squareNumber(text.slice(0, 2)) << 6) | squareNumber(text.slice(2, 4));

// UCI lines through a session: waits for each "bestmove" before going on.
async function uciRun(exe, cwd, commands) {
  const child = spawn(exe, [], { cwd, stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const exited = new Promise((resolve) => child.on('close', resolve));
  const waitFor = async (pattern, count) => {
    for (let waited = 0; (out.match(pattern) ?? []).length < count; waited += 20) {
      if (waited > 60000) throw new Error(`no ${pattern}:\n${out}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
  child.stdin.write('uci\n');
  let searches = 0;
  for (const line of commands) {
    child.stdin.write(line + '\n');
    if (line.startsWith('go')) await waitFor(/^bestmove /gm, ++searches);
  }
  child.stdin.end('quit\n');
  assert.strictEqual(await exited, 0);
  return out.split('\n');
}

for (const [name, exe] of engines) {
  // A FIFO would block the engine at start-up; none of these is a book.
  test(`${name}: a book.bin that is not a regular file counts as no book`, async () => {
    const cases = [
      ['a FIFO', (file) => execFileSync('mkfifo', [file])],
      ['a directory', (file) => fs.mkdirSync(file)],
      ['a link to a FIFO', (file) => {
        execFileSync('mkfifo', [`${file}.fifo`]);
        fs.symlinkSync(`${file}.fifo`, file);
      }],
      ['a dangling link', (file) => fs.symlinkSync(`${file}.missing`, file)],
    ];
    for (const [what, make] of cases) {
      const dir = tempDir();
      make(path.join(dir, 'book.bin'));
      const out = await run(exe, dir, [...GUI_START, 'usermove e2e4'], 20000);
      assert.strictEqual(out.filter((l) => l === '# no book.bin found').length, 1, `${what}\n${out.join('\n')}`);
      assert.strictEqual(moveLines(out).length, 1, what);
      fs.rmSync(dir, { recursive: true });
    }
  });

  // En passant captures from the book are played like any other book move,
  // after moves and after a FEN that names the en passant square.
  test(`${name}: an en passant capture from the book is played`, async () => {
    // Published Polyglot key after e2e4 d7d5 e4e5 f7f5 (en passant file f).
    const whiteKey = 0x22a48b5a8e47ff78n;
    const whiteFen = 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3';
    const whiteMoves = ['e2e4', 'd7d5', 'e4e5', 'f7f5'];
    // Black's capture d4e3 after 1. Nf3 d5 2. Nc3 d4 3. e4: its key is the
    // one the engine asks for, the same after the moves as after the FEN.
    const blackFen = 'rnbqkbnr/ppp1pppp/8/8/3pP3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq e3 0 3';
    const blackMoves = ['g1f3', 'd7d5', 'b1c3', 'd5d4', 'e2e4'];
    const dir = tempDir();
    const book = path.join(dir, 'book.bin');
    fs.writeFileSync(book, bookEntry(1n, bookMove('e2e4'), 1));
    const keysAsked = [];
    for (const lines of [['force', ...blackMoves.map((m) => `usermove ${m}`), 'go'], [`setboard ${blackFen}`, 'go']]) {
      const out = await run(exe, dir, [...GUI_START, ...lines]);
      const missing = out.find((l) => l.startsWith('# No Scuh Book-KEY: '));
      assert.ok(missing, out.join('\n'));
      keysAsked.push(BigInt(missing.slice('# No Scuh Book-KEY: '.length)));
    }
    assert.strictEqual(keysAsked[0], keysAsked[1], 'the same key after the moves and after the FEN');
    const blackKey = keysAsked[0];

    const cases = [
      { key: whiteKey, move: 'e5f6', xboard: ['force', ...whiteMoves.map((m) => `usermove ${m}`), 'go'] },
      { key: whiteKey, move: 'e5f6', xboard: [`setboard ${whiteFen}`, 'go'] },
      { key: whiteKey, move: 'e5f6', uci: [`position startpos moves ${whiteMoves.join(' ')}`, 'go depth 3'] },
      { key: whiteKey, move: 'e5f6', uci: [`position fen ${whiteFen}`, 'go depth 3'] },
      { key: blackKey, move: 'd4e3', xboard: ['force', ...blackMoves.map((m) => `usermove ${m}`), 'go'] },
      { key: blackKey, move: 'd4e3', xboard: [`setboard ${blackFen}`, 'go'] },
      { key: blackKey, move: 'd4e3', uci: [`position fen ${blackFen}`, 'go depth 3'] },
    ];
    for (const c of cases) {
      fs.writeFileSync(book, bookEntry(c.key, bookMove(c.move), 10));
      if (c.xboard) {
        const out = await run(exe, dir, [...GUI_START, ...c.xboard]);
        assert.deepStrictEqual(bookLines(out), [`# Bookmove:move ${c.move}`], out.join('\n'));
        assert.deepStrictEqual(moveLines(out), [`move ${c.move}`], c.xboard.join(' | '));
        assert.ok(!out.includes(HEADER), `${c.xboard.join(' | ')}: no search`);
      } else {
        const out = await uciRun(exe, dir, c.uci);
        assert.ok(out.includes(`bestmove ${c.move}`), `${c.uci.join(' | ')}\n${out.join('\n')}`);
        assert.ok(!out.some((l) => l.startsWith('info depth')), `${c.uci.join(' | ')}: no search`);
      }
    }
    fs.rmSync(dir, { recursive: true });
  });
}

test('the Polyglot reader of this test', () => {
  const entry = (key, move, weight) => {
    const b = Buffer.alloc(16);
    b.writeBigUInt64BE(key, 0);
    b.writeUInt16BE(move, 8);
    b.writeUInt16BE(weight, 10);
    return b;
  };
  const e1h1 = (4 << 6) | 7;
  const e8a8 = (60 << 6) | 56;
  const b7b8q = (4 << 12) | (49 << 6) | 57;
  const bytes = Buffer.concat([entry(1n, e1h1, 5), entry(2n, e8a8, 5), entry(2n, b7b8q, 7), entry(3n, 12 << 6 | 28, 0)]);
  assert.deepStrictEqual(bestBookMoves(bytes, 1n), ['e1g1']);
  assert.deepStrictEqual(bestBookMoves(bytes, 2n), ['b7b8q']);
  assert.deepStrictEqual(bestBookMoves(bytes, 3n), []);
  assert.strictEqual(bookMoveText(e8a8), 'e8c8');
});
