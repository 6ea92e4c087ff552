// Chess960 under node: the start positions by number, the rules layer
// (castling through, onto and from both sides, the king or rook on the
// other's square, rights kept by rook file) against the perft counts
// recorded with the reference engine, PGN read and written with the
// Variant tag, and the server's checks of Chess960 games.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Chess } from 'chess.js';
import { backRank960, castlingProblem960, chess960Rules, numberOf960, startFen960 } from '../public/js/chess960.js';
import { lineThrough } from '../public/js/move_tree.js';
import { indexGames, readGame } from '../public/js/pgn_reader.js';
import { writePgn } from '../public/js/pgn_writer.js';
import { checkedFen, checkedGame, positionCommand, setOptionCommand } from '../server/requests.mjs';
import { topDir } from './support.mjs';

const Chess960 = chess960Rules(Chess);
const ROWS = readFileSync(join(topDir, 'tests', 'data', 'chess960-perft.tsv'), 'utf8').trim().split('\n')
  .map((line) => line.split('\t'))
  .map(([fen, depth, count, label]) => ({ fen, depth: Number(depth), count: Number(count), label }));

function perft(fen, depth) {
  const moves = new Chess960(fen).moves({ verbose: true });
  if (depth === 1) return moves.length;
  let count = 0;
  for (const move of moves) {
    const child = new Chess960(fen);
    child.move({ from: move.from, to: move.to, promotion: move.promotion });
    count += perft(child.fen(), depth - 1);
  }
  return count;
}

const key = (fen) => fen.split(' ').slice(0, 3).join(' ');
const castlings = (chess) => chess.moves({ verbose: true }).filter((move) => move.piece === 'k' && /^[kq]$/.test(move.flags))
  .map((move) => `${move.lan} ${move.san} ${key(move.after)}`);

describe('Chess960 starts', () => {
  test('numbered as the reference numbers them (518 the standard start), read back from a FEN', () => {
    const starts = ROWS.filter((row) => row.label.startsWith('start '));
    assert.equal(new Set(starts.map((row) => row.label)).size, 960);
    for (const row of starts) {
      const number = Number(row.label.split(' ')[1]);
      assert.equal(startFen960(number).split(' ')[0], row.fen.split(' ')[0], row.label);
    }
    assert.equal(backRank960(518), 'RNBQKBNR');
    assert.equal(startFen960(518), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1');
    assert.equal(startFen960(0), 'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1');
    for (const number of [0, 3, 518, 959]) assert.equal(numberOf960(startFen960(number)), number);
    assert.equal(numberOf960('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'), 518);
    assert.equal(numberOf960('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1'), null);
    assert.equal(numberOf960('4k3/8/8/8/8/8/8/4K3 w - - 0 1'), null);
    for (const wrong of [-1, 960, 1.5, '3']) assert.equal(backRank960(wrong), null);
  });
});

describe('the Chess960 rules layer', () => {
  test('castling: through, onto and from both sides, the king or rook on the other\'s square, refused when it may not', () => {
    // Each case: a position, its castling moves (king takes rook, SAN, the position after).
    const cases = [
      ['king on g stays, long castling crosses to c', 'r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1',
        ['g1h1 O-O r5kr/8/8/8/8/8/8/R4RK1 b ha', 'g1a1 O-O-O r5kr/8/8/8/8/8/8/2KR3R b ha']],
      ['king f and rook g change squares', '1r3kr1/6p1/8/8/8/8/6P1/1R3KR1 b GBgb - 0 1',
        ['f8g8 O-O+ 1r3rk1/6p1/8/8/8/8/6P1/1R3KR1 w GB', 'f8b8 O-O-O 2kr2r1/6p1/8/8/8/8/6P1/1R3KR1 w GB']],
      ['king d and rook c change squares', '2rk3r/2p5/8/8/8/8/2P5/2RK3R b HChc - 0 1',
        ['d8h8 O-O 2r2rk1/2p5/8/8/8/8/2P5/2RK3R w HC', 'd8c8 O-O-O+ 2kr3r/2p5/8/8/8/8/2P5/2RK3R w HC']],
      ['X-FEN: the inner b-rook castles long', 'rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1',
        ['e1h1 O-O rr2k2r/8/8/8/8/8/8/RR3RK1 b hb', 'e1b1 O-O-O rr2k2r/8/8/8/8/8/8/R1KR3R b hb']],
      ['the castling rook shields the king from the queen: no long castling', 'k7/8/8/8/8/8/8/qRK4R w HB - 0 1',
        ['c1h1 O-O k7/8/8/8/8/8/8/qR3RK1 b -']],
      ['both ways cross the attacked c1', '2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1', []],
      ['the rook\'s way is blocked, the king\'s is not', '4k3/8/8/8/8/8/8/RN2K2R w HA - 0 1',
        ['e1h1 O-O 4k3/8/8/8/8/8/8/RN3RK1 b -']],
      ['a king in check castles not', '4k3/8/8/8/8/8/4r3/R3K2R w HA - 0 1', []],
      ['the one legal move', 'k3r3/8/8/8/8/6p1/6P1/5KRB w G - 0 1', ['f1g1 O-O k3r3/8/8/8/8/6p1/6P1/5RKB b -']],
      ['castling with check', '3k4/8/8/8/8/8/8/RK6 w A - 0 1', ['b1a1 O-O-O+ 3k4/8/8/8/8/8/8/2KR4 b -']],
    ];
    for (const [label, fen, expected] of cases) {
      const chess = new Chess960(fen);
      assert.deepEqual(castlings(chess), expected, label);
      for (const line of expected) {
        const [uci, san] = line.split(' ');
        for (const wanted of [uci, san, { from: uci.slice(0, 2), to: uci.slice(2) }]) {
          const played = new Chess960(fen).move(wanted);
          assert.equal(`${played.lan} ${played.san} ${key(played.after)}`, line, `${label}: ${JSON.stringify(wanted)}`);
        }
      }
    }
    // Castling not open is refused in every form; the king's square is no castling.
    assert.throws(() => new Chess960('k7/8/8/8/8/8/8/qRK4R w HB - 0 1').move('O-O-O'), /Invalid move/);
    assert.throws(() => new Chess960('k7/8/8/8/8/8/8/qRK4R w HB - 0 1').move('c1b1'), /Invalid move/);
    assert.throws(() => new Chess960('r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1').move('g1g1'), /Invalid move/);
    // A plain king step to the castling king's square stays a plain move.
    assert.equal(new Chess960('1r3kr1/6p1/8/8/8/8/6P1/1R2K1R1 w GBgb - 0 1').move('e1f1').san, 'Kf1');
  });

  test('perft of the castling cases equals the counts recorded with the reference', () => {
    const rows = ROWS.filter((row) => !row.label.startsWith('start') && !row.label.startsWith('standard:'))
      .filter((row) => row.depth <= 2 || (row.depth === 3 && row.count < 5000));
    assert.ok(rows.length >= 20);
    const wrong = rows.filter((row) => perft(row.fen, row.depth) !== row.count).map((row) => `${row.label} depth ${row.depth}`);
    assert.deepEqual(wrong, []);
    assert.equal(perft(startFen960(0), 2), 400);
  });

  test('rights by rook file, written in Shredder-FEN and X-FEN; lost by the king, the rook and its capture', () => {
    const start = new Chess960('rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1');
    assert.equal(start.fen(), 'rr2k2r/8/8/8/8/8/8/RR2K2R w HBhb - 0 1');
    assert.equal(start.xFen(), 'rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1');
    assert.equal(new Chess960(startFen960(518)).xFen(), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
    // Rights whose rook or king is not there are dropped, as is a second rook on one side.
    assert.equal(new Chess960('4k3/8/8/8/8/8/8/R3K3 w HAha - 0 1').fen(), '4k3/8/8/8/8/8/8/R3K3 w A - 0 1');
    assert.equal(new Chess960('4k3/8/8/8/8/8/8/RR2K3 w AB - 0 1').fen(), '4k3/8/8/8/8/8/8/RR2K3 w A - 0 1');
    for (const [moves, rights] of [
      [['b1b2'], 'Hhb'], [['h1h8'], 'Bb'], [['e1f1'], 'hb'], [['a1a2'], 'HBhb'], [['a1a2', 'b8b1'], 'Hh'], [['b1b8'], 'Hh'],
    ]) {
      const chess = new Chess960('rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1');
      for (const move of moves) chess.move(move);
      assert.equal(chess.fen().split(' ')[2], rights, moves.join(' '));
    }
  });

  test('ends of games and undo: threefold repetition counted, stalemate only without castling, checkmate', () => {
    const chess = new Chess960('n3k2r/8/8/8/8/8/8/N3K2R w Hh - 0 1');
    for (let round = 0; round < 2; ++round) for (const move of ['a1b3', 'a8b6', 'b3a1', 'b6a8']) chess.move(move);
    assert.equal(chess.isThreefoldRepetition(), true);
    assert.equal(chess.isGameOver(), true);
    chess.undo();
    assert.equal(chess.isThreefoldRepetition(), false);
    assert.equal(chess.fen(), '4k2r/8/1n6/8/8/8/8/N3K2R b Hh - 7 4');
    // Boxed in but for castling: no stalemate.
    const boxed = new Chess960('8/8/8/8/8/2q5/p7/Kk5R w H - 0 1');
    assert.equal(boxed.isStalemate(), false);
    assert.deepEqual(boxed.moves(), []);
    assert.equal(new Chess960('k3r3/8/8/8/8/6p1/6P1/5KRB w G - 0 1').move('O-O').san, 'O-O');
    const mate = new Chess960('1k6/8/1K6/8/8/8/8/7R w - - 0 1');
    mate.move('Rh8');
    assert.equal(mate.isCheckmate(), true);
  });

  test('what is wrong with a Chess960 castling field, in plain words', () => {
    for (const [fen, problem] of [
      ['rr2k2r/8/8/8/8/8/8/RR2K2R w KBkb - 0 1', null],
      ['rr2k2r/8/8/8/8/8/8/RR2K2R w HC - 0 1', 'castling right C needs a white rook on c1'],
      ['4k3/8/8/8/8/8/8/4K2R w Q - 0 1', 'castling right Q needs a white rook on the king\'s left'],
      ['4k3/8/8/8/8/8/4K3/R6R w HA - 0 1', 'castling right H needs White\'s king on its first rank'],
      ['4k3/8/8/8/8/8/8/R2K3R w HAX - 0 1', 'the castling rights are "HAX"; in Chess960 they are rook files (HAha), KQkq, or -'],
      ['4k3/8/8/8/8/8/8/R2K2RR w HG - 0 1', 'castling rights HG name two rooks on one side of a king'],
    ]) assert.equal(castlingProblem960(fen), problem, fen);
  });
});

describe('Chess960 PGN', () => {
  const GAME = [
    '[Event "?"]', '[Site "?"]', '[Date "????.??.??"]', '[Round "?"]', '[White "?"]', '[Black "?"]', '[Result "*"]',
    '[Variant "Chess960"]', '[SetUp "1"]', '[FEN "rkbqnbnr/pppppppp/8/8/8/8/PPPPPPPP/RKBQNBNR w KQkq - 0 1"]', '',
    '1. Ngf3 d6 2. Nd3 Bf5 3. e3 Qd7 4. Be2 O-O-O 5. b3 h6 6. Bb2 g6 7. c4 a6 8. Qc2', 'a5 9. O-O (9. O-O-O) *', '',
  ].join('\n');

  test('a game with its Variant tag and X-FEN start is read (castling as the king taking its rook) and written back', () => {
    const [game] = indexGames(GAME);
    const tree = readGame(GAME, game, Chess960);
    assert.equal(tree.startFen, 'rkbqnbnr/pppppppp/8/8/8/8/PPPPPPPP/RKBQNBNR w HAha - 0 1');
    const line = lineThrough(tree.root);
    assert.equal(line[7].uci, 'b8a8');
    assert.equal(line[16].uci, 'b1h1');
    assert.equal(line[16].fen, '2krnbnr/1ppqpp2/3p2pp/p4b2/2P5/1P1NPN2/PBQPBPPP/R4RK1 b - - 1 9');
    assert.equal(line[15].children[1].uci, 'b1a1');
    const startFen = new Chess960(tree.startFen).xFen();
    assert.equal(writePgn({ ...tree, startFen }, '*'), GAME);
    // The same game with a Shredder-FEN start reads the same.
    const shredder = GAME.replace('RKBQNBNR w KQkq', 'RKBQNBNR w HAha');
    const again = readGame(shredder, indexGames(shredder)[0], Chess960);
    assert.deepEqual(lineThrough(again.root).map((node) => node.fen), line.map((node) => node.fen));
    // Read as standard chess it stops at the first castling.
    assert.throws(() => readGame(GAME, game, Chess), /4\.\.\. O-O-O is not legal/);
  });
});

describe('the server\'s checks of Chess960 games', () => {
  test('Shredder-FEN positions and castling as the king taking its rook; illegal castling refused', () => {
    const fen = checkedFen('r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1');
    assert.equal(fen, 'r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1');
    const game = checkedGame(fen, ['g1a1', 'g8h8']);
    assert.equal(game.chess960, true);
    assert.deepEqual(game.fens.slice(1), ['r5kr/8/8/8/8/8/8/2KR3R b ha - 1 1', 'r4rk1/8/8/8/8/8/8/2KR3R w - - 2 2']);
    assert.equal(positionCommand(game), 'position fen r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1 moves g1a1 g8h8');
    // Through the attacked f8, and the standard form of castling, are no moves here.
    assert.throws(() => checkedGame(fen, ['g1h1', 'g8a8']), /illegal move g8a8 at ply 2/);
    assert.throws(() => checkedGame(fen, ['g1c1']), /illegal move g1c1 at ply 1/);
    assert.throws(() => checkedGame(fen, ['O-O']), /four or five characters/);
    // Rights without their rook are dropped; a standard position stays standard.
    assert.equal(checkedFen('r5k1/8/8/8/8/8/8/R5KR w HAha - 0 1'), 'r5k1/8/8/8/8/8/8/R5KR w HAa - 0 1');
    assert.equal(checkedGame(undefined, ['e2e4']).chess960, false);
    assert.throws(() => checkedFen('r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1; quit'), /characters no FEN has|a position must be/);
    // The server sets UCI_Chess960 itself, for each search.
    assert.throws(() => setOptionCommand([{ name: 'UCI_Chess960', type: 'check', default: false }], 'UCI_Chess960', true), /set by the server/);
  });
});
