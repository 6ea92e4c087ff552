// The page's modules that need no browser, under node: the move tree, the
// PGN reader and writer, the kept game, the line to the server and the
// reading of pasted FENs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import {
  addMove, commentParts, createTree, findNode, followIndexes, fromPlain, indexPath, isMainLine, lineThrough,
  nagSymbol, outline, promote, remove, toPlain,
} from '../public/js/move_tree.js';
import { gameSummary, indexGames, indexGamesInSlices, PgnError, readAll, readGame, STANDARD_START } from '../public/js/pgn_reader.js';
import { writePgn } from '../public/js/pgn_writer.js';
import { clocksFromKept, clocksToKeep, forgetGame, loadGame, saveGame } from '../public/js/storage.js';
import { connect, retryDelay } from '../public/js/connection.js';
import { fenProblem, fullFen, looksLikeFen } from '../public/js/import_text.js';
import { scoreText } from '../public/js/scores.js';
import { webDir } from './support.mjs';

const FIXTURE = readFileSync(join(webDir, 'test', 'fixtures', 'two_games.pgn'), 'utf8');

// Plays SAN moves from `node` along one line; returns the last node.
function play(node, sans) {
  const chess = new Chess(node.fen);
  let at = node;
  for (const san of sans) {
    const move = chess.move(san);
    at = addMove(at, { san: move.san, uci: move.from + move.to + (move.promotion ?? ''), from: move.from, to: move.to, fen: chess.fen() });
  }
  return at;
}

const sans = (nodes) => nodes.map((node) => node.san);

describe('the move tree', () => {
  test('a move at an earlier position starts a variation; the same move is not added twice', () => {
    const tree = createTree(STANDARD_START);
    const end = play(tree.root, ['e4', 'e5', 'Nf3']);
    const e4 = tree.root.children[0];
    const again = play(e4, ['e5']);
    assert.equal(again, e4.children[0], 'the known move is followed');
    const side = play(e4, ['c5', 'Nf3']);
    assert.deepEqual(sans(e4.children), ['e5', 'c5']);
    assert.deepEqual(sans(lineThrough(side)), ['e4', 'c5', 'Nf3']);
    assert.deepEqual(sans(lineThrough(end)), ['e4', 'e5', 'Nf3']);
    assert.equal(isMainLine(end), true);
    assert.equal(isMainLine(side), false);
  });

  test('promoting raises a line one branch at a time; removing drops a variation', () => {
    const tree = createTree(STANDARD_START);
    play(tree.root, ['e4', 'e5', 'Nf3', 'Nc6']);
    const nf3 = tree.root.children[0].children[0].children[0];
    const deep = play(play(tree.root, ['d4']), []);
    const inner = play(nf3, ['Nf6']);
    assert.equal(promote(inner), true);
    assert.deepEqual(sans(nf3.children), ['Nf6', 'Nc6']);
    assert.equal(promote(inner), false, 'already the main line');
    assert.equal(promote(deep), true);
    assert.deepEqual(sans(tree.root.children), ['d4', 'e4']);
    assert.equal(remove(deep), tree.root);
    assert.deepEqual(sans(tree.root.children), ['e4']);
    assert.deepEqual(sans(lineThrough(tree.root)), ['e4', 'e5', 'Nf3', 'Nf6']);
  });

  test('a line thousands of plies long and variations thousands deep are copied flat and back, and written out', () => {
    const deep = createTree(STANDARD_START);
    let at = deep.root;
    for (let level = 0; level < 4000; ++level) {
      const [out, reply, other] = level % 2 ? ['Ng1', 'Nc6', 'Ng8'] : ['Nf3', 'Nc6', 'Nf6'];
      at = play(at, [out]);
      play(at, [reply]);
      at = play(at, [other]);
    }
    const copy = fromPlain(JSON.parse(JSON.stringify(toPlain(deep))));
    assert.equal(findNode(copy, copy.root.children[0].children[1].children[0].id)?.san, 'Ng1');
    const back = readAll(writePgn(copy), Chess)[0];
    assert.equal(lineThrough(back.root).length, 2);
    assert.equal(toPlain(back).nodes.length, 12001);
    // Older pages kept the tree nested; such a copy still reads.
    assert.deepEqual(outline(fromPlain({ startFen: STANDARD_START, tags: {}, root: { children: [{ san: 'e4', uci: 'e2e4', children: [] }] } })),
      { san: null, children: [{ san: 'e4' }] });
    for (const broken of [null, { startFen: STANDARD_START }, { startFen: STANDARD_START, nodes: [{}, { parent: 5 }] }]) {
      assert.throws(() => fromPlain(broken), /not a move tree/);
    }
  });

  test('PGN lines may end in LF, CRLF or a lone CR', () => {
    const text = '[Event "A"]\n\n1. e4 e5 ; a line comment\n2. Nf3 Nc6 *\n\n[Event "B"]\n\n1. d4 ; x\nd5 *\n%escape\n';
    for (const ends of ['\n', '\r', '\r\n']) {
      const games = readAll(text.replace(/\n/g, ends), Chess);
      assert.deepEqual(games.map((tree) => lineThrough(tree.root).map((node) => node.san).join(' ')), ['e4 e5 Nf3 Nc6', 'd4 d5'],
        JSON.stringify(ends));
    }
  });

  test('plain copies, index paths and ids find the same nodes', () => {
    const tree = readAll(FIXTURE, Chess)[0];
    const copy = fromPlain(JSON.parse(JSON.stringify(toPlain(tree))));
    assert.deepEqual(outline(copy), outline(tree));
    const target = tree.root.children[0].children[0].children[0].children[0].children[0].children[1];
    assert.equal(followIndexes(copy, indexPath(target)).san, target.san);
    assert.equal(findNode(tree, target.id), target);
  });

  test('NAG symbols and comment commands', () => {
    for (const [nag, symbol] of [[1, '!'], [2, '?'], [3, '!!'], [4, '??'], [5, '!?'], [6, '?!'], [10, '='], [16, '±'], [250, '$250']]) {
      assert.equal(nagSymbol(nag), symbol);
    }
    const cases = [
      ['[%clk 0:14:58]', { text: '', clk: 898 }],
      ['[%eval 0.3] [%clk 1:00:00.5] good', { text: 'good', clk: 3600.5, eval: { cp: 30 } }],
      ['[%eval #-3]', { text: '', eval: { mate: -3 } }],
      ['just words', { text: 'just words' }],
    ];
    for (const [text, parts] of cases) assert.deepEqual(commentParts(text), parts, text);
  });

  test('the marks beyond the move and the position: lichess\'s symbols, written as $n and read back', () => {
    const marks = [
      [7, '□'], [146, 'N'], [22, '⨀'], [23, '⨀'], [32, '↑↑'], [33, '↑↑'], [36, '↑'], [37, '↑'],
      [40, '→'], [41, '→'], [132, '⇆'], [133, '⇆'], [138, '⊕'], [139, '⊕'],
    ];
    for (const [nag, symbol] of marks) {
      assert.equal(nagSymbol(nag), symbol, `$${nag}`);
      // On a move with a mark of the move and a comment, and alone on the reply.
      const tree = readAll(`1. e4 $1 $${nag} {words} e5 $${nag} *`, Chess)[0];
      const [e4, e5] = lineThrough(tree.root);
      assert.deepEqual([e4.nags, e5.nags], [[1, nag], [nag]], `$${nag}`);
      const text = writePgn(tree, tree.result);
      assert.match(text, new RegExp(`^1\\. e4 \\$1 \\$${nag} \\{words\\} 1\\.\\.\\. e5 \\$${nag} \\*$`, 'm'));
      assert.deepEqual(outline(readAll(text, Chess)[0]), outline(tree), `$${nag}`);
    }
    // All of them on one move, in their order.
    const all = marks.map(([nag]) => nag);
    const tree = readAll(`1. d4 ${all.map((nag) => `$${nag}`).join(' ')} *`, Chess)[0];
    assert.deepEqual(readAll(writePgn(tree, tree.result), Chess)[0].root.children[0].nags, all);
  });
});

describe('reading and writing PGN', () => {
  test('a file of two games: tags, nested variations, comments and NAGs', () => {
    const games = indexGames(FIXTURE);
    assert.equal(games.length, 2);
    assert.deepEqual(gameSummary(games[0], 1), {
      number: 1, players: 'Anna de Vries – Ben Okafor', result: '1-0', date: '2024.03.09', event: 'Club Championship',
      opening: 'C50 Italian Game',
    });
    const [first, second] = games.map((game) => readGame(FIXTURE, game, Chess));
    assert.deepEqual(first.root.comments, ['A sharp game from round four.']);
    const e4 = first.root.children[0];
    assert.deepEqual(e4.comments, ['[%clk 0:15:00] [%eval 0.3]']);
    const bc4 = e4.children[0].children[0].children[0].children[0];
    assert.equal(bc4.san, 'Bc4');
    assert.deepEqual(bc4.nags, [1]);
    const bb5 = bc4.parent.children[1];
    assert.deepEqual(sans(lineThrough(bb5)), ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6', 'Ba4']);
    const nf6 = bb5.children[1];
    assert.equal(nf6.san, 'Nf6');
    assert.deepEqual(sans(nf6.children), ['O-O', 'd3']);
    assert.deepEqual(nf6.children[0].comments, ['the Berlin']);
    const quiet = bc4.children[1];
    assert.deepEqual(quiet.before, ['Quieter is']);
    assert.deepEqual(quiet.nags, [5]);
    const line = lineThrough(first.root);
    assert.equal(line.length, 29);
    assert.deepEqual(line[10].nags, [6], '6. e5?! is NAG 6');
    assert.equal(first.result, '1-0');
    assert.equal(second.startFen, '4k3/8/8/8/8/8/4P3/4K2R w K - 0 40');
    assert.deepEqual(sans(second.root.children), ['O-O', 'e4']);
    assert.deepEqual(second.root.children[0].nags, [5]);
  });

  test('what is written reads back the same, and again writes the same text', () => {
    for (const tree of readAll(FIXTURE, Chess)) {
      const text = writePgn(tree, tree.result);
      const back = readAll(text, Chess);
      assert.equal(back.length, 1);
      assert.deepEqual(outline(back[0]), outline(tree));
      assert.deepEqual(back[0].tags, { ...tree.tags, ...(tree.tags.FEN ? { SetUp: '1' } : {}) });
      assert.equal(writePgn(back[0], back[0].result), text);
      for (const row of text.split('\n')) assert.ok(row.length <= 79, row);
    }
  });

  test('moves without tags, line comments, escapes, zeros for castling and move numbers in any form', () => {
    const trees = readAll('% an escaped line\n1.e4 e5 ; a line comment\n2.Nf3 Nc6 3.Bc4 Bc5 4.0-0 Nf6 *', Chess);
    assert.equal(trees.length, 1);
    assert.deepEqual(sans(lineThrough(trees[0].root)), ['e4', 'e5', 'Nf3', 'Nc6', 'Bc4', 'Bc5', 'O-O', 'Nf6']);
    assert.equal(trees[0].result, '*');
  });

  test('a comment after the result is kept on the last move (or before the first); pgn-extract reads the same moves', () => {
    const text = '[Event "a"]\n\n1. e4 e5 * {after}\n\n[Event "b"]\n\n{only words} 1-0 {and more}\n\n[Event "c"]\n\n1. d4 {x} 1-0 {tail}\n';
    const trees = readAll(text, Chess);
    assert.deepEqual(trees.map((tree) => [sans(lineThrough(tree.root)), tree.result]), [[['e4', 'e5'], '*'], [[], '1-0'], [['d4'], '1-0']]);
    assert.deepEqual(lineThrough(trees[0].root).at(-1).comments, ['after']);
    assert.deepEqual(trees[1].root.comments, ['only words', 'and more']);
    assert.deepEqual(lineThrough(trees[2].root)[0].comments, ['x', 'tail']);
    // Written out, the comment comes before the result, where every reader takes it.
    assert.match(writePgn(trees[0], '*'), /1\. e4 e5 \{after\} \*/);
    // pgn-extract (when installed) reads these games with the same moves.
    const extract = ['/usr/games/pgn-extract', '/usr/bin/pgn-extract'].find((path) => existsSync(path));
    if (extract) {
      const out = execFileSync(extract, ['-s'], { input: text, encoding: 'utf8' });
      assert.deepEqual(readAll(out, Chess).map((tree) => sans(lineThrough(tree.root))), trees.map((tree) => sans(lineThrough(tree.root))));
    }
  });

  test('faults are told in plain words', () => {
    const cases = [
      ['1. e4 e5 2. Nf6 *', /the move 2\. Nf6 is not legal/],
      ['1. e4 (1. d4 d5 *', /never closed|inside a variation/],
      ['1. e4 e5) *', /never opened/],
      ['( 1. e4 ) *', /before any move/],
      ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n*', /FEN tag/],
      ['1. e4 -- *', /null moves/],
      ['1. e4 e5 1-0 2. Nf3', /after the result/],
      ['1. e4 e5 1-0 {fine} $1', /after the result/],
    ];
    for (const [text, message] of cases) {
      assert.throws(() => readAll(text, Chess), (error) => error instanceof PgnError && message.test(error.message), text);
    }
  });

  test('a large file is indexed in slices to the same games', async () => {
    const game = FIXTURE.split('\n\n[Event "Blitz"]')[0];
    const text = Array.from({ length: 300 }, (_, i) => game.replace('[Round "4"]', `[Round "${i + 1}"]`)).join('\n\n');
    const quick = indexGames(text);
    const sliced = await indexGamesInSlices(text, { sliceMs: 0 });
    assert.equal(quick.length, 300);
    assert.deepEqual(sliced, quick);
    assert.equal(quick[299].tags.Round, '300');
    assert.deepEqual(outline(readGame(text, quick[150], Chess)), outline(readAll(game, Chess)[0]));
  });
});

describe('the kept game', () => {
  function memoryStore() {
    const items = new Map();
    return {
      getItem: (key) => (items.has(key) ? items.get(key) : null),
      setItem: (key, value) => items.set(key, String(value)),
      removeItem: (key) => items.delete(key),
    };
  }

  test('a record is kept, read back and forgotten; broken records read as none', () => {
    const store = memoryStore();
    assert.equal(loadGame(store), null);
    assert.equal(saveGame({ mode: 'play', moves: ['e2e4'] }, store), true);
    assert.deepEqual(loadGame(store), { mode: 'play', moves: ['e2e4'] });
    forgetGame(store);
    assert.equal(loadGame(store), null);
    for (const broken of ['{', '{"version":0,"record":{}}', 'null', '{"version":1}']) {
      store.setItem('orvel-game', broken);
      assert.equal(loadGame(store), null, broken);
    }
    const refusing = { ...store, setItem: () => { throw new Error('quota'); } };
    assert.equal(saveGame({}, refusing), false);
  });

  test('the running side loses the time the page was away, down to zero', () => {
    const clocks = { kind: 'clock', inc: 2000, running: 'b' };
    const kept = clocksToKeep(clocks, (colour) => (colour === 'w' ? 61000 : 30000), 1000000);
    assert.deepEqual(kept, { kind: 'clock', w: 61000, b: 30000, inc: 2000, running: 'b', at: 1000000 });
    const cases = [
      [1000000, { w: 61000, b: 30000 }],
      [1012500, { w: 61000, b: 17500 }],
      [1100000, { w: 61000, b: 0 }],
      [900000, { w: 61000, b: 30000 }],
    ];
    for (const [now, left] of cases) {
      assert.deepEqual(clocksFromKept(kept, now), { kind: 'clock', ...left, inc: 2000, running: 'b' }, String(now));
    }
    assert.deepEqual(clocksFromKept({ ...kept, running: null }, 2000000), { kind: 'clock', w: 61000, b: 30000, inc: 2000, running: null });
    assert.deepEqual(clocksFromKept({ kind: 'move' }), { kind: 'move', running: null });
    assert.equal(clocksFromKept({ kind: 'clock', w: 'x' }), null);
    // Clocks the page cannot have kept: below zero, beyond what a search takes or than the game allows.
    for (const odd of [{ ...kept, w: -1 }, { ...kept, b: 1e15 }, { ...kept, inc: Infinity }, { kind: 'sundial' }]) {
      assert.equal(clocksFromKept(odd, 1000000), null, JSON.stringify(odd));
    }
    assert.equal(clocksFromKept(kept, 1000000, 60000), null);
  });
});

describe('the line to the server', () => {
  // A stand-in WebSocket whose events the test fires.
  function fakeSockets() {
    const made = [];
    class Socket {
      constructor(url) {
        this.url = url;
        this.listeners = {};
        this.sent = [];
        made.push(this);
      }
      addEventListener(name, listener) { this.listeners[name] = listener; }
      send(text) { this.sent.push(text); }
      close() { this.fire('close', { code: 1000 }); }
      fire(name, event = {}) { this.listeners[name]?.(event); }
    }
    return { Socket, made };
  }

  test('it opens again after waits that double up to a limit, and again from the start after a good line', () => {
    const { Socket, made } = fakeSockets();
    const timers = [];
    const events = [];
    connect({
      message: (record) => events.push(['message', record]),
      opened: () => events.push(['opened']),
      closed: (_, wait) => events.push(['closed', wait]),
    }, { url: 'ws://test/engine', Socket, setTimer: (work, ms) => timers.push({ work, ms }), clearTimer: () => {} });
    assert.equal(made.length, 1);
    for (let i = 0; i < 7; ++i) {
      made[made.length - 1].fire('close', { code: 1006 });
      timers.shift().work();
    }
    assert.deepEqual(events.map((event) => event[1]), [500, 1000, 2000, 4000, 8000, 10000, 10000]);
    const socket = made[made.length - 1];
    socket.fire('open');
    socket.fire('message', { data: '{"type":"engine"}' });
    socket.fire('message', { data: 'not json' });
    socket.fire('close', { code: 1006 });
    assert.deepEqual(events.slice(-3), [['opened'], ['message', { type: 'engine' }], ['closed', 500]]);
    assert.equal(retryDelay(0), 500);
    assert.equal(retryDelay(50), 10000);
  });

  test('records go out only while the line is open; an ended line stays closed', () => {
    const { Socket, made } = fakeSockets();
    const timers = [];
    const link = connect({ message: () => {} }, { url: 'ws://test/engine', Socket, setTimer: (work, ms) => timers.push({ work, ms }), clearTimer: () => {} });
    link.send({ type: 'go' });
    made[0].fire('open');
    link.send({ type: 'go' });
    assert.deepEqual(made[0].sent, ['{"type":"go"}']);
    link.end();
    assert.equal(timers.length, 0);
    assert.equal(made.length, 1);
  });
});

describe('scores as text', () => {
  test('mates as # and M3, pawns with their sign', () => {
    const cases = [
      [{ mate: 0 }, 2, '#'], [{ mate: 0, mateSign: -1 }, 2, '#'], [{ mate: 1 }, 2, 'M1'], [{ mate: -3 }, 2, '-M3'],
      [{ cp: 35 }, 2, '+0.35'], [{ cp: -120 }, 2, '-1.20'], [{ cp: 0 }, 2, '0.00'], [{ cp: 35 }, 1, '+0.3'], [null, 2, '–'],
    ];
    for (const [score, digits, text] of cases) assert.equal(scoreText(score, digits), text, JSON.stringify(score));
  });
});

describe('pasted FENs', () => {
  test('FEN or PGN', () => {
    const cases = [
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', true],
      ['8/8/8/8/8/8/8/8/8 w - - 0 1', true],
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR', true],
      ['1. e4 e5', false],
      ['[Event "x"]\n1. e4 *', false],
      ['e4 e5 Nf3', false],
    ];
    for (const [text, fen] of cases) assert.equal(looksLikeFen(text), fen, text);
  });

  test('what is wrong, once and in plain words', () => {
    const cases = [
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', null],
      ['4k3/8/8/8/8/8/8/4K3 b - -', null],
      ['8/8/8/8/8/8/8/8/8 w - - 0 1', /9 ranks .* a board has 8/],
      ['rnbqkbnr/pppppppp/8/8/8/7/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /rank 3 \("7"\) has 7 squares; a rank has 8/],
      ['rnbqkbnr/pppppppp/8/8/8/44/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /rank 3 \("44"\) has two counts of empty squares side by side/],
      ['rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /"x" is no piece/],
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1', /1 white kings|0 white kings/],
      ['4k3/8/8/8/8/8/8/4K2P w - - 0 1', /pawn stands on h1/],
      ['4k3/8/8/8/8/8/8/4K3 x - - 0 1', /side to move is "x"/],
      ['4k3/8/8/8/8/8/8/4K3 w K - 0 1', /castling right K needs the king on e1 and a rook on h1/],
      ['4k3/8/8/8/8/8/8/4K3 w - e3 0 1', /en passant square is "e3"/],
      ['4k3/8/8/8/8/8/8/4K3 w', /at least four fields/],
      ['4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1', /Black is in check while White is to move/],
    ];
    for (const [text, expected] of cases) {
      const problem = fenProblem(text, Chess);
      if (expected === null) assert.equal(problem, null, text);
      else assert.match(problem ?? '', expected, text);
      if (problem) assert.doesNotMatch(problem, /invalid fen/i, 'no library prefix');
    }
    assert.equal(fullFen('4k3/8/8/8/8/8/8/4K3 b - -'), '4k3/8/8/8/8/8/8/4K3 b - - 0 1');
  });
});
