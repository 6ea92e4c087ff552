#!/usr/bin/env node
// Makes the balanced opening set of the SPRT script: short lines from the
// start position, each kept when a short search by the engine itself scores
// it within a margin of equality, one per final position.
//
//   node scripts/make_openings.mjs [--book /usr/share/games/gnuchess/book.bin] [--engine build/orvel64]
//        [--count 2000] [--min-plies 4] [--max-plies 8] [--depth 8] [--margin 50] [--seed 1]
//        [--concurrency 4] [--out tests/data/openings.txt]
//
// A line is a walk through the Polyglot book (GNU Chess's, from Debian's
// gnuchess-book), each move drawn by its weight, to a length drawn from
// min-plies..max-plies (a move drawn by the square root of its weight); where the book has no move the walk goes on with a
// random legal move. The engine (one thread, 16 MB hash, no book, a new game
// before each position, the Classic search where the engine has it) scores the
// final position at a fixed depth; lines beyond +-margin centipawns are dropped.
// The same seed, book and engine give the same file. Each line of the file is
// the moves in coordinate form, then "# " and the score from White's side.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  UciEngine, Chess, runConcurrently, seededRandom, coordinateOf, gameOutcome, playCoordinate,
} from '../tests/driver/index.mjs';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function settingsOf(argv) {
  const s = {
    book: '/usr/share/games/gnuchess/book.bin', engine: join(ROOT, 'build/orvel64'), count: 2000,
    'min-plies': 4, 'max-plies': 8, depth: 8, margin: 50, seed: 1, concurrency: 4,
    out: join(ROOT, 'tests/data/openings.txt'),
  };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in s) || argv[i + 1] === undefined) {
      console.error(`usage: node scripts/make_openings.mjs ${Object.keys(s).map((k) => `[--${k} ${s[k]}]`).join(' ')}`);
      process.exit(2);
    }
    s[key] = typeof s[key] === 'number' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return s;
}

// The Polyglot Random64 table, read from the engine's own copy of it.
function polyglotRandom() {
  const text = readFileSync(join(ROOT, 'src/board/polyglot_random.cpp'), 'utf8');
  const values = [...text.matchAll(/0x([0-9a-fA-F]{16})ULL/g)].map((m) => BigInt(`0x${m[1]}`));
  if (values.length !== 781) throw new Error(`the Random64 table has ${values.length} entries, not 781`);
  return values;
}

const KINDS = 'pnbrqk';

// The Polyglot key of a chess.js position.
function polyglotKey(chess, random) {
  let key = 0n;
  const board = chess.board(); // board[0] is rank 8
  for (let r = 0; r < 8; r++) {
    for (let f = 0; f < 8; f++) {
      const piece = board[r][f];
      if (!piece) continue;
      const kind = 2 * KINDS.indexOf(piece.type) + (piece.color === 'w' ? 1 : 0);
      key ^= random[64 * kind + 8 * (7 - r) + f];
    }
  }
  const [, turn, castling, ep] = chess.fen().split(' ');
  for (const [i, flag] of ['K', 'Q', 'k', 'q'].entries()) if (castling.includes(flag)) key ^= random[768 + i];
  if (ep !== '-') {
    // Only when a pawn of the side to move stands beside the pawn that just moved two squares.
    const file = ep.charCodeAt(0) - 97;
    const row = turn === 'w' ? 3 : 4; // board index of the rank the capturing pawns stand on (5 or 4)
    const beside = [file - 1, file + 1].some((f) => f >= 0 && f < 8 && board[row][f]?.type === 'p' && board[row][f].color === turn);
    if (beside) key ^= random[772 + file];
  }
  if (turn === 'w') key ^= random[780];
  return key;
}

function readBook(path) {
  const data = readFileSync(path);
  const entries = [];
  for (let at = 0; at + 16 <= data.length; at += 16) {
    entries.push({ key: data.readBigUInt64BE(at), move: data.readUInt16BE(at + 8), weight: data.readUInt16BE(at + 10) });
  }
  return entries; // sorted by key, as the format requires
}

// The book's moves for a key, in coordinate form with their weights.
function bookMoves(entries, key) {
  let low = 0;
  let high = entries.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (entries[mid].key < key) low = mid + 1;
    else high = mid;
  }
  const moves = [];
  for (let i = low; i < entries.length && entries[i].key === key; i++) {
    const { move, weight } = entries[i];
    const square = (file, row) => String.fromCharCode(97 + file) + (row + 1);
    let text = square((move >> 6) & 7, (move >> 9) & 7) + square(move & 7, (move >> 3) & 7);
    const promotion = (move >> 12) & 7;
    if (promotion) text += ' nbrq'[promotion];
    // Castling is written as the king taking its own rook.
    text = { e1h1: 'e1g1', e1a1: 'e1c1', e8h8: 'e8g8', e8a8: 'e8c8' }[text] ?? text;
    if (weight > 0) moves.push({ text, weight });
  }
  return moves;
}

// A book move drawn by the square root of its weight: the main lines often,
// the side lines too.
function drawWeighted(moves, random) {
  const total = moves.reduce((sum, m) => sum + Math.sqrt(m.weight), 0);
  let pick = random() * total;
  for (const move of moves) {
    pick -= Math.sqrt(move.weight);
    if (pick < 0) return move.text;
  }
  return moves[moves.length - 1].text;
}

// One line: book moves while the book has some, random legal moves after.
function walk(s, book, table, random) {
  const plies = s['min-plies'] + Math.floor(random() * (s['max-plies'] - s['min-plies'] + 1));
  const chess = new Chess();
  const moves = [];
  let fromBook = 0;
  while (moves.length < plies) {
    const candidates = book ? bookMoves(book, polyglotKey(chess, table)) : [];
    let played = null;
    if (candidates.length && fromBook === moves.length) {
      played = playCoordinate(chess, drawWeighted(candidates, random));
      if (played) fromBook++;
    }
    if (!played) {
      const legal = chess.moves({ verbose: true });
      if (legal.length === 0) return null;
      played = chess.move(legal[Math.floor(random() * legal.length)]);
    }
    moves.push(coordinateOf(played));
    if (gameOutcome(chess)) return null;
  }
  return { moves, fromBook, key: chess.fen().split(' ').slice(0, 4).join(' ') };
}

async function main() {
  const s = settingsOf(process.argv.slice(2));
  const table = polyglotRandom();
  // The start position's key is a known value of the format: a check of the hashing above.
  if (polyglotKey(new Chess(), table) !== 0x463b96181691fc9cn) throw new Error('the Polyglot key of the start position is wrong');
  const book = existsSync(s.book) ? readBook(s.book) : null;
  console.error(book ? `book ${s.book}: ${book.length} entries` : `no book at ${s.book}: random walks only`);
  const random = seededRandom(s.seed);
  const seen = new Set();
  const kept = [];
  const engines = [];
  const folder = mkdtempSync(join(tmpdir(), 'orvel-openings-'));
  let tried = 0;
  let classic = false;
  try {
    for (let i = 0; i < s.concurrency; i++) {
      const engine = new UciEngine(resolve(s.engine), { name: `scorer ${i}`, cwd: folder, setoptions: { Threads: 1, Hash: 16, OwnBook: 'false' }, go: { depth: s.depth } });
      engines.push(await engine.start());
      classic = engine.engineOptions.some((line) => /^option name Classic /.test(line));
      if (classic) {
        engine.process.send('setoption name Classic value true');
        await engine.ready();
      }
    }
    while (kept.length < s.count && tried < 50 * s.count) {
      // A batch of new lines, scored side by side, kept in the order they were drawn.
      const batch = [];
      while (batch.length < 256) {
        const line = walk(s, book, table, random);
        tried++;
        if (!line || seen.has(line.key)) continue;
        seen.add(line.key);
        batch.push(line);
      }
      const free = [...engines];
      const scores = await runConcurrently(batch.length, engines.length, async (index) => {
        const engine = free.pop();
        try {
          await engine.newGame({});
          engine.force(batch[index].moves);
          const reply = await engine.think({ timeoutMs: 60000 });
          if (!reply?.score || reply.score.cp === undefined) return null;
          return batch[index].moves.length % 2 === 0 ? reply.score.cp : -reply.score.cp;
        } finally {
          free.push(engine);
        }
      });
      for (const [index, line] of batch.entries()) {
        const score = scores[index];
        if (score !== null && Math.abs(score) <= s.margin && kept.length < s.count) kept.push({ ...line, score });
      }
      console.error(`${tried} lines drawn, ${seen.size} positions, ${kept.length} kept`);
    }
  } finally {
    for (const engine of engines) await engine.quit();
    rmSync(folder, { recursive: true, force: true });
  }
  const fromBook = kept.filter((line) => line.fromBook === line.moves.length).length;
  const header = [
    '# Balanced openings for scripts/sprt.mjs, made by scripts/make_openings.mjs:',
    `# ${kept.length} lines of ${s['min-plies']}-${s['max-plies']} plies (${fromBook} all from the book ${s.book},`,
    `# the others ending in random moves), seed ${s.seed}, one per final position, each scored within +-${s.margin} cp`,
    `# by ${resolve(s.engine).replace(ROOT + '/', '')}${classic ? ' (Classic)' : ''} at depth ${s.depth}; after "#" the score from White's side.`,
  ];
  writeFileSync(s.out, `${header.join('\n')}\n${kept.map((l) => `${l.moves.join(' ')} # ${l.score}`).join('\n')}\n`);
  console.error(`wrote ${kept.length} openings to ${s.out}`);
}

await main();
