// The study desk's modules that need no browser, under node: the player's
// notes (comments, marks, arrows and circles as PGN commands).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { colourOfKeys, noteText, shapesOf, toggleNag, toggleShape, typedWords, withShapes, withText } from '../public/js/notes.js';

describe('the player\'s notes', () => {
  test('arrows and circles are read from [%cal] and [%csl], odd items left out', () => {
    assert.deepEqual(shapesOf(['good [%cal Ge2e4, Rd8d1,Xa1a2,Ga1a1,Bh9h1] [%csl Yf3,Gz9]', '[%clk 0:01:00]', '[%csl Rb2]']), {
      arrows: [{ colour: 'G', from: 'e2', to: 'e4' }, { colour: 'R', from: 'd8', to: 'd1' }],
      circles: [{ colour: 'Y', square: 'f3' }, { colour: 'R', square: 'b2' }],
    });
    assert.deepEqual(shapesOf([]), { arrows: [], circles: [] });
  });

  test('typed words are kept as words: "}" and "[%" written so PGN keeps them, and said; typed arrows and circles drawn', () => {
    const none = { arrows: [], circles: [] };
    for (const [typed, text, drawn, said] of [
      ['plain words', 'plain words', [], []],
      ['a {set} here', 'a {set) here', [], [/"\}" is written "\)"/]],
      ['see [%csl Rz9] here', 'see [ %csl Rz9] here', [], [/"\[%" is written "\[ %"/]],
      ['clock [%clk 0:01:00]', 'clock [ %clk 0:01:00]', [], [/"\[%" is written/]],
      ['look [%csl Rd4] [%cal Ge2e4,Bb1c3]', 'look', ['Rd4', 'Ge2e4', 'Bb1c3'], [/\[%csl Rd4\] is drawn/, /\[%cal Ge2e4,Bb1c3\] is drawn/]],
      ['half [%cal Ge2e4,Xz1z2]', 'half [ %cal Ge2e4,Xz1z2]', [], [/"\[%" is written/]],
    ]) {
      const result = typedWords(typed, none);
      assert.equal(result.text, typed === 'plain words' ? typed : text, typed);
      assert.deepEqual([...result.shapes.circles.map((circle) => circle.colour + circle.square), ...result.shapes.arrows.map((arrow) => arrow.colour + arrow.from + arrow.to)], drawn, typed);
      assert.equal(result.changes.length, said.length, typed);
      said.forEach((pattern, i) => assert.match(result.changes[i], pattern, typed));
    }
    // In the comment the words read back as they were written, the drawing beside them.
    const comments = withText(['[%clk 0:02:00]'], 'see [%csl Rz9] {x} [%csl Gd4]');
    assert.deepEqual(comments, ['see [ %csl Rz9] {x) [%clk 0:02:00] [%csl Gd4]']);
    assert.equal(noteText(comments), 'see [ %csl Rz9] {x)');
    assert.deepEqual(shapesOf(comments).circles, [{ colour: 'G', square: 'd4' }]);
  });

  test('a shape drawn again in its colour goes, in another colour it changes', () => {
    let shapes = { arrows: [], circles: [] };
    for (const [drawn, arrows, circles] of [
      [{ colour: 'G', from: 'e2', to: 'e4' }, ['Ge2e4'], []],
      [{ colour: 'R', from: 'd4', to: 'd4' }, ['Ge2e4'], ['Rd4']],
      [{ colour: 'B', from: 'e2', to: 'e4' }, ['Be2e4'], ['Rd4']],
      [{ colour: 'B', from: 'e2', to: 'e4' }, [], ['Rd4']],
      [{ colour: 'R', from: 'd4', to: 'd4' }, [], []],
    ]) {
      shapes = toggleShape(shapes, drawn);
      assert.deepEqual(shapes.arrows.map((arrow) => arrow.colour + arrow.from + arrow.to), arrows);
      assert.deepEqual(shapes.circles.map((circle) => circle.colour + circle.square), circles);
    }
  });

  test('the words and the drawing make one comment; clocks and a review\'s comment stay', () => {
    const review = '[%eval -1.20] Mistake: Nf3 was best.';
    let comments = ['[%clk 0:02:10] old words', review];
    assert.equal(noteText(comments), 'old words');
    comments = withText(comments, '  new   words ');
    assert.deepEqual(comments, ['new words [%clk 0:02:10]', review]);
    comments = withShapes(comments, { arrows: [{ colour: 'G', from: 'g1', to: 'f3' }], circles: [{ colour: 'R', square: 'e5' }] });
    assert.deepEqual(comments, ['new words [%clk 0:02:10] [%cal Gg1f3] [%csl Re5]', review]);
    assert.equal(noteText(comments), 'new words');
    comments = withText(comments, '');
    assert.deepEqual(comments, ['[%clk 0:02:10] [%cal Gg1f3] [%csl Re5]', review]);
    comments = withShapes(comments, { arrows: [], circles: [] });
    assert.deepEqual(comments, ['[%clk 0:02:10]', review]);
    assert.deepEqual(withText([], ''), []);
  });

  test('a move has one mark of the move and one of the position; pressed again, it goes', () => {
    assert.deepEqual(toggleNag([], 1), [1]);
    assert.deepEqual(toggleNag([1, 14], 4), [14, 4]);
    assert.deepEqual(toggleNag([1, 14], 18), [1, 18]);
    assert.deepEqual(toggleNag([1, 14], 14), [1]);
    assert.deepEqual(toggleNag([1, 22], 1), [22]);
    // The only move is a mark of the move; the others come and go alone, several at once.
    assert.deepEqual(toggleNag([1, 14], 7), [14, 7]);
    assert.deepEqual(toggleNag([7, 14, 146], 32), [7, 14, 146, 32]);
    assert.deepEqual(toggleNag([7, 14, 146, 32], 33), [7, 14, 146, 32, 33]);
    assert.deepEqual(toggleNag([7, 14, 146, 32, 33], 146), [7, 14, 32, 33]);
    assert.deepEqual(toggleNag([7, 138, 139], 19), [7, 138, 139, 19]);
  });

  test('the keys held pick the colour', () => {
    assert.deepEqual([{}, { shiftKey: true }, { altKey: true }, { shiftKey: true, altKey: true }, { ctrlKey: true }, { metaKey: true },
      { ctrlKey: true, metaKey: true }, { shiftKey: true, ctrlKey: true }].map(colourOfKeys), ['G', 'R', 'B', 'Y', 'R', 'B', 'Y', 'R']);
  });
});

describe('typed moves', () => {
  test('SAN, its usual variants, coordinates, completed beginnings, and what is wrong', async () => {
    const { Chess } = await import('chess.js');
    const { readTypedMove } = await import('../public/js/typed_move.js');
    const start = new Chess();
    const castling = new Chess('r3k2r/pppq1ppp/2n2n2/3pp3/3PP3/2N2N2/PPPQ1PPP/R3K2R w KQkq - 0 8');
    const promotion = new Chess('3r4/2P1P3/8/8/8/8/k7/7K w - - 0 1');
    for (const [chess, text, move] of [
      [start, 'Nf3', 'g1f3'], [start, ' e4 ', 'e2e4'], [start, 'g1f3', 'g1f3'], [start, 'G1F3', 'g1f3'], [start, 'Nh', 'g1h3'],
      [start, 'e4+', 'e2e4'], [castling, 'O-O', 'e1g1'], [castling, '0-0-0', 'e1c1'], [castling, 'o-o', 'e1g1'],
      [castling, 'dxe5', 'd4e5'], [castling, 'Qe3', 'd2e3'], [promotion, 'e8=Q', 'e7e8q'], [promotion, 'e8n', 'e7e8n'],
      [promotion, 'cxd8=R', 'c7d8r'], [promotion, 'e7e8b', 'e7e8b'], [promotion, 'cxd8Q+', 'c7d8q'],
    ]) {
      assert.equal(readTypedMove(chess, text).move, move, text);
    }
    for (const [chess, text, problem, candidates] of [
      [start, 'N', /may be Na3, Nc3, Nf3, Nh3/, ['Na3', 'Nc3', 'Nf3', 'Nh3']],
      [start, 'e5', /e5 is not a legal move here/, []],
      [start, 'e2e5', /not a legal move/, []],
      [castling, 'O-O-O-O', /not a legal move/, []],
      [promotion, 'e7e8', /promotes: add the piece/, ['e8=Q', 'e8=R', 'e8=B', 'e8=N']],
      [start, '', /Type a move/, undefined],
    ]) {
      const read = readTypedMove(chess, text);
      assert.equal(read.move, undefined, text);
      assert.match(read.problem, problem);
      if (candidates) assert.deepEqual([...read.candidates].sort(), [...candidates].sort(), text);
    }
  });
});

describe('the opening names', () => {
  test('every row of the data set is read and played; transpositions get the same name; the table is built in slices', async () => {
    const { readFileSync } = await import('node:fs');
    const { dirname, join } = await import('node:path');
    const { fileURLToPath } = await import('node:url');
    const { Chess } = await import('chess.js');
    const { buildTable, positionKey, readVolume } = await import('../public/js/openings_table.js');
    const folder = join(dirname(fileURLToPath(import.meta.url)), '..', 'public', 'data', 'openings');
    const rows = ['a', 'b', 'c', 'd', 'e'].flatMap((volume) => readVolume(readFileSync(join(folder, `${volume}.tsv`), 'utf8')));
    assert.equal(rows.length, 3807);
    assert.deepEqual(rows[0], { eco: 'A00', name: 'Amar Opening', moves: ['Nh3'] });
    let slices = 0;
    const table = await buildTable(rows, { ChessClass: Chess, sliceMs: 8, pause: async () => { slices += 1; } });
    assert.ok(slices > 1, 'built in slices');
    // Each row's line is legal, so each names its position (a few share one).
    const keys = new Set(rows.map((row) => {
      const chess = new Chess();
      for (const san of row.moves) chess.move(san);
      return positionKey(chess.fen());
    }));
    assert.equal(table.size, keys.size);
    const named = (sans) => {
      const chess = new Chess();
      for (const san of sans.split(' ')) chess.move(san);
      const found = table.get(positionKey(chess.fen()));
      return found && `${found.eco} ${found.name}`;
    };
    assert.equal(named('Nf3 d5 d4 Nf6 c4 e6 Nc3'), 'D37 Queen\'s Gambit Declined: Three Knights Variation');
    assert.equal(named('d4 Nf6 c4 e6 Nc3 Bb4'), 'E20 Nimzo-Indian Defense');
    assert.equal(named('c4 e6 Nc3 Bb4 d4 Nf6'), 'E20 Nimzo-Indian Defense');
    assert.equal(named('e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6'), 'B90 Sicilian Defense: Najdorf Variation');
  });
});

describe('a position set up by hand', () => {
  test('castling and en passant only where the pieces allow them; problems in plain words', async () => {
    const { Chess } = await import('chess.js');
    const { castlingOffered, castlingRooks, enPassantOffered, placementOf, setupFen, setupProblem, squaresOf } = await import('../public/js/position_setup.js');
    const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR';
    const letters = (board) => castlingOffered(squaresOf(board)).map((right) => right.letter);
    assert.equal(placementOf(squaresOf(start)), start);
    assert.deepEqual(letters(start), ['K', 'Q', 'k', 'q']);
    assert.deepEqual(letters('r3k3/8/8/8/8/8/8/4K2R'), ['K', 'q']);
    // After 1. e4 ... 4. e5 d5: White may take on d6; f7-f5 would give f6 too.
    const passant = squaresOf('rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR');
    assert.deepEqual(enPassantOffered(passant, 'w'), ['d6', 'f6']);
    assert.deepEqual(enPassantOffered(passant, 'b'), []);
    assert.deepEqual(enPassantOffered(squaresOf('4k3/8/8/3pP3/8/8/8/4K3'), 'w'), ['d6']);
    assert.deepEqual(enPassantOffered(squaresOf('4k3/3p4/8/3pP3/8/8/8/4K3'), 'w'), []);
    const board = squaresOf('r3k3/8/8/8/8/8/8/4K2R');
    assert.equal(setupFen({ board, side: 'b', castling: castlingRooks(board, 'KQkq').rooks, enPassant: 'e3' }),
      'r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1');
    assert.equal(setupFen({ board: passant, side: 'w', castling: castlingRooks(passant, 'KQkq').rooks, enPassant: 'f6' }),
      'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1');
    for (const [fen, problem] of [
      ['8/8/8/8/8/8/8/4K3 w - - 0 1', /0 black kings/],
      ['4k3/8/8/8/8/8/8/4K1P1 w - - 0 1', /a pawn stands on g1/],
      ['4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1', /Black is in check while White is to move/],
      ['4k3/8/PPPPPPPP/P7/8/8/8/4K3 w - - 0 1', /White has 9 pawns/],
      ['QQQQQQQQ/QQQQQQQQ/1k6/8/8/8/8/4K3 w - - 0 1', /White has 17 pieces/],
    ]) {
      assert.match(setupProblem(fen, Chess), problem, fen);
    }
    assert.equal(setupProblem('4k3/8/8/8/8/8/4Q3/4K3 b - - 0 1', Chess), null);
  });

  test('a FEN\'s counters are kept; Chess960 rights in Shredder-FEN or X-FEN are kept, written in Shredder-FEN', async () => {
    const { castlingField, castlingRooks, fenFormProblem, setupFen, squaresOf } = await import('../public/js/position_setup.js');
    const board = squaresOf('4k3/8/8/8/8/8/8/R3K2R');
    assert.equal(setupFen({ board, side: 'w', castling: ['h1', 'a1'], halfmoves: 200, moveNumber: 150 }), '4k3/8/8/8/8/8/8/R3K2R w KQ - 200 150');
    // Position 0 (BBQNNRKR) and a start with the king on e1 and inner rooks, in both forms.
    for (const [placement, fields, field] of [
      ['bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR', ['HFhf', 'KQkq', 'FHfh'], 'HFhf'],
      ['bnrqkrnb/pppppppp/8/8/8/8/PPPPPPPP/BNRQKRNB', ['FCfc', 'KQkq'], 'FCfc'],
      ['4k3/8/8/8/8/8/8/4K3', ['-'], '-'],
    ]) {
      const at = squaresOf(placement);
      for (const typed of fields) {
        const { rooks, refused } = castlingRooks(at, typed);
        assert.deepEqual([castlingField(at, rooks), refused], [field, []], `${placement} ${typed}`);
      }
    }
    // An inner rook beside an outer one is named by its file (X-FEN); a right with no rook, or a second
    // rook on one side of the king, is left out and said; one right with a rook off the corner makes it Chess960.
    const two = squaresOf('4k3/8/8/8/8/8/8/R1R1K2R');
    assert.deepEqual(castlingRooks(two, 'KC'), { rooks: ['h1', 'c1'], refused: [] });
    assert.equal(castlingField(two, ['h1', 'c1']), 'HC');
    assert.equal(castlingField(two, ['h1', 'a1']), 'KQ');
    assert.deepEqual(castlingRooks(two, 'KQCk'), { rooks: ['h1', 'a1'], refused: ['C', 'k'] });
    for (const [text, problem] of [
      ['4k3/8/8/8/8/8/8/4K3 w - - 200 150', null],
      ['4k3/8/8/8/8/8/8/4K3 w - -', null],
      ['4k3/8/8/8/8/8/4K3 w - - 0 1', /7 ranks/],
      ['4k3/8/8/8/8/8/8/4K3 x - - 0 1', /side to move is "x"/],
      ['4k3/8/8/8/8/8/8/4K3 w KX - 0 1', /castling rights are "KX"/],
      ['4k3/8/8/8/8/8/8/4K3 w - - -3 1', /halfmove count/],
      ['4k3/8/8/8/8/8/8/4K3 w - - 0 0', /move number/],
      ['4k3/8/8/8/8/8/8/4K3 w - - 100000 1', /from 0 to 99999/],
    ]) {
      if (problem) assert.match(fenFormProblem(text), problem, text);
      else assert.equal(fenFormProblem(text), null, text);
    }
  });

  test('checks no move can give are refused: three checkers, two on one line, two with no line uncovered, one before a pawn\'s push', async () => {
    const { Chess } = await import('chess.js');
    const { setupProblem } = await import('../public/js/position_setup.js');
    for (const [fen, problem] of [
      ['k3r3/8/8/8/1b6/5n2/8/4K3 w - - 0 1', /check from 3 pieces \(r on e8, b on b4, n on f3\)/],
      ['4k3/8/8/8/8/8/8/r3K2r w - - 0 1', /two pieces on one line with the king/],
      ['4k3/8/8/8/8/3n4/6n1/4K3 w - - 0 1', /neither a bishop, rook or queen/],
      ['k7/8/8/8/8/5n2/3p4/4K3 w - - 0 1', /neither a bishop, rook or queen/],
      ['8/8/8/R6k/4P3/8/8/4K3 b - e3 0 1', /was there before the last move/],
      ['8/8/8/R2k4/4P3/8/8/4K3 b - e3 0 1', /the last move was a pawn's push to e4/],
      // A Chess960 position is checked the same way, its rights by its rules.
      ['k3r3/8/8/8/1b6/5n2/8/4K2R w H - 0 1', /check from 3 pieces/],
      ['4k3/8/8/8/8/8/8/R3K3 w H - 0 1', /castling right H/],
    ]) {
      assert.match(setupProblem(fen, Chess) ?? '', problem, fen);
    }
    // Checks a move can give: a double check with a line uncovered, the pawn's own push or one it uncovered.
    for (const fen of [
      '4k3/8/8/8/1b6/8/4r3/4K3 w - - 0 1',
      '4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1',
      '8/8/8/3k4/4P3/8/8/4K3 b - e3 0 1',
      '8/8/8/7k/4P3/8/8/3BK3 b - e3 0 1',
      'bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 200 150',
    ]) {
      assert.equal(setupProblem(fen, Chess), null, fen);
    }
  });
});

describe('the explorer\'s index', () => {
  test('moves by position (transpositions meet), results counted, the player\'s colour filtered, a game once a position', async () => {
    const { Chess } = await import('chess.js');
    const { ExplorerIndex, mainLineSans } = await import('../public/js/explorer_index.js');
    assert.deepEqual(mainLineSans('1. e4 {a (b} e5 $1 (1... c5 2. Nf3 (2. c3)) 2. Nf3!? Nc6 3.Bb5 a6 1-0'), ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6']);
    const index = new ExplorerIndex(Chess);
    for (const [moves, result, me] of [
      ['e4 e5 Nf3 Nc6 Bb5', '1-0', 'w'],
      ['Nf3 Nc6 e4 e5 Bc4', '0-1', 'b'],
      ['e4 e5 Nf3 Nc6 Bb5', '1/2-1/2', null],
      ['e4 c5', '*', 'w'],
      // Knights out and back: the start comes again, counted once for the game.
      ['Nf3 Nf6 Ng1 Ng8 d4 Bogus', '0-1', 'w'],
    ]) {
      index.addGame({ sans: moves.split(' '), result, me });
    }
    const at = (sans, side) => {
      const chess = new Chess();
      for (const san of sans ? sans.split(' ') : []) chess.move(san);
      return index.movesAt(chess, side).map(({ san, games, white, draws, black, score }) => [san, games, white, draws, black, score]);
    };
    const start = [['e4', 3, 1, 1, 0, 0.75], ['Nf3', 2, 0, 0, 2, 0], ['d4', 1, 0, 0, 1, 0]];
    assert.deepEqual(at(''), start);
    // Reached by two orders, the position after 1. e4 e5 2. Nf3 Nc6 has both games' moves.
    assert.deepEqual(at('e4 e5 Nf3 Nc6'), [['Bb5', 2, 1, 1, 0, 0.75], ['Bc4', 1, 0, 0, 1, 0]]);
    assert.deepEqual(at('e4 e5 Nf3 Nc6', 'w'), [['Bb5', 1, 1, 0, 0, 1]]);
    assert.deepEqual(at('e4 e5 Nf3 Nc6', 'b'), [['Bc4', 1, 0, 0, 1, 0]]);
    assert.deepEqual(at('', 'w'), [['e4', 2, 1, 0, 0, 1], ['d4', 1, 0, 0, 1, 0], ['Nf3', 1, 0, 0, 1, 0]]);
    assert.deepEqual(at('e4 c5'), []);
    assert.deepEqual(at('Nf3 Nf6 Ng1 Ng8'), start);
    assert.equal(index.games, 5);
  });

  test('written and read back the same; a source taken out as if never in; the player\'s colour again from the names', async () => {
    const { Chess } = await import('chess.js');
    const { ExplorerIndex } = await import('../public/js/explorer_index.js');
    const games = [
      ['e4 e5 Nf3 Nc6 Bb5 a6', '1-0', ['Me', 'A'], 'file:1'],
      ['Nf3 Nc6 e4 e5 Bc4', '0-1', ['B', 'me'], 'game:x'],
      ['e4 e5 Nf3 Nc6 Bb5 Nf6', '1/2-1/2', ['C', 'D'], 'file:1'],
      ['e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6', '*', ['me', 'E'], 'game:y'],
      ['d4 d5 c4 e6 Nc3 Nf6', '1-0', ['F', 'G'], 'file:1'],
      ['e4 e5 Nf3 Nc6 Bc4 Bc5', '0-1', ['H', 'Me'], 'game:z'],
    ];
    const build = (keep) => {
      const index = new ExplorerIndex(Chess);
      for (const [moves, result, players, source] of games.filter((item) => keep(item[3]))) {
        index.addGame({ sans: moves.split(' '), result, players, source });
      }
      index.recolour(new Set(['me']));
      return index;
    };
    // Every position of the games, looked up for all games and for each colour.
    const lines = games.map(([moves]) => moves.split(' '));
    const seen = (index) => lines.flatMap((line) => line.map((_, ply) => {
      const chess = new Chess();
      for (const san of line.slice(0, ply)) chess.move(san);
      return [null, 'w', 'b'].map((side) => index.movesAt(chess, side));
    }));
    const all = build(() => true);
    assert.equal(all.games, 6);
    const read = new ExplorerIndex(Chess);
    assert.equal(await read.read(structuredClone(await all.write({ sliceMs: 0 })), { sliceMs: 0 }), true);
    assert.deepEqual(seen(read), seen(all));
    assert.equal(read.games, 6);
    // Taken out: the file's games, then a saved game; the same as an index built without them, and so when written again.
    await read.removeSources(['file:1'], { sliceMs: 0 });
    assert.deepEqual(seen(read), seen(build((source) => source !== 'file:1')));
    await read.removeSources(['game:y', 'game:none'], { sliceMs: 0 });
    const left = build((source) => source === 'game:x' || source === 'game:z');
    assert.deepEqual(seen(read), seen(left));
    assert.deepEqual([read.games, read.positions, [...read.sourceCounts()]], [2, left.positions, [['game:x', 1], ['game:z', 1]]]);
    const again = new ExplorerIndex(Chess);
    assert.equal(await again.read(await read.write()), true);
    assert.deepEqual(seen(again), seen(left));
    again.recolour(new Set(['h']));
    assert.deepEqual(again.movesAt(new Chess(), 'w').map((move) => move.san), ['e4']);
    // What does not fit is refused, and the index stays empty.
    const written = await all.write();
    for (const broken of [null, { ...written, depth: 12 }, { ...written, data: written.data.slice(1) }, { ...written, mine: 'w' },
      { ...written, data: written.data.map((word) => (word === 5 ? 99 : word)) }]) {
      const index = new ExplorerIndex(Chess);
      assert.equal(await index.read(broken), false);
      assert.equal(index.positions, 0);
    }
  });

  test('Chess960 games from their own start: castling as the king takes its rook, positions without rights met by chess.js\'s key; listed there', async () => {
    const { Chess } = await import('chess.js');
    const { chess960Rules, hasRookFiles } = await import('../public/js/chess960.js');
    const { ExplorerIndex, positionKey } = await import('../public/js/explorer_index.js');
    const Chess960 = chess960Rules(Chess);
    // The page's chessAt: the Chess960 rules for a position with rook files in its rights.
    const chessAt = (fen) => (hasRookFiles(fen) ? new Chess960(fen) : new Chess(fen));
    const start = new Chess960('bqnnrkrb/pppppppp/8/8/8/8/PPPPPPPP/BQNNRKRB w KQkq - 0 1').fen();
    // The Chess960 rules' hash is text: its key is still a whole number a Float64Array keeps.
    const key = positionKey(new Chess960(start));
    assert.ok(Number.isSafeInteger(key) && key >= 0, String(key));
    assert.notEqual(positionKey(new Chess960(start.replace(' w ', ' b '))), key);
    const index = new ExplorerIndex(Chess, chessAt);
    index.addGame({ sans: ['O-O', 'O-O', 'd4', 'd5'], start, result: '1-0', names: ['Ann', 'Bo'], date: '2024.01.02', source: 'file:1', at: 0 });
    index.addGame({ sans: ['O-O', 'e5', 'd4'], start, result: '0-1', names: ['Cy', 'Di'], source: 'file:1', at: 1 });
    index.addGame({ sans: ['e4', 'e5'], result: '1/2-1/2' });
    // A start that cannot be set up adds no position.
    index.addGame({ sans: ['e4'], start: 'not a position', result: '1-0' });
    const after = (sans) => {
      const chess = new Chess960(start);
      for (const san of sans) chess.move(san);
      return chessAt(chess.fen());
    };
    const moves = (at, idx = index) => idx.movesAt(at).map(({ uci, san, games }) => `${san}:${uci}:${games}`);
    assert.deepEqual(moves(after([])), ['O-O:f1g1:2']);
    assert.deepEqual(moves(after(['O-O'])), ['e5:e7e5:1', 'O-O:f8g8:1']);
    // Both castled: no rights are left, and the shown position follows chess.js's rules and key.
    assert.ok(after(['O-O', 'O-O']) instanceof Chess && !(after(['O-O', 'O-O']) instanceof Chess960));
    assert.deepEqual(moves(after(['O-O', 'O-O'])), ['d4:d2d4:1']);
    assert.deepEqual(moves(new Chess()), ['e4:e2e4:1']);
    assert.equal(index.games, 4);
    const read = new ExplorerIndex(Chess, chessAt);
    assert.equal(await read.read(structuredClone(await index.write({ sliceMs: 0 })), { sliceMs: 0 }), true);
    assert.deepEqual(moves(after(['O-O']), read), ['e5:e7e5:1', 'O-O:f8g8:1']);
    // The explorer's list of games meets them at the same keys, with their names, dates and places in the file.
    const listed = (at, idx = index) => idx.gamesAt(at).map(({ san, white, black, date, source, at: number }) => `${white}-${black}:${san}:${date}:${source}#${number}`);
    for (const idx of [index, read]) {
      assert.deepEqual(listed(after([]), idx), ['Ann-Bo:O-O:2024.01.02:file:1#0', 'Cy-Di:O-O::file:1#1']);
      assert.deepEqual(listed(after(['O-O']), idx), ['Ann-Bo:O-O:2024.01.02:file:1#0', 'Cy-Di:e5::file:1#1']);
      assert.deepEqual(listed(after(['O-O', 'O-O']), idx), ['Ann-Bo:d4:2024.01.02:file:1#0']);
    }
  });

  test('long work in slices by the clock: a new slice once the budget is spent, whatever a step costs', async () => {
    const { inSlices } = await import('../public/js/explorer_index.js');
    // A clock that moves only when a step works: steps of 3, 1 and 20 ms.
    let clock = 0;
    const costs = [3, 3, 3, 3, 1, 1, 20, 3, 3, 3];
    let step = 0;
    const steps = { next: () => (step < costs.length ? (clock += costs[step++], { done: false }) : { done: true }) };
    const slices = [];
    let pauses = 0;
    await inSlices(steps, { sliceMs: 8, now: () => clock, pause: async () => { pauses += 1; }, slices });
    assert.deepEqual(slices.map((slice) => [slice.ms, slice.lastMs]), [[9, 3], [25, 20], [9, 3], [0, 0]]);
    assert.equal(pauses, 3);
    // No slice goes on past its budget but by its last step.
    assert.ok(slices.every((slice) => slice.ms - slice.lastMs <= 8));
  });
});
