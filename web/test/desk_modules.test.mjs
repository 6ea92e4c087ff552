// The study desk's modules that need no browser, under node: the player's
// notes (comments, marks, arrows and circles as PGN commands).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { colourOfKeys, noteText, shapesOf, toggleNag, toggleShape, withShapes, withText } from '../public/js/notes.js';

describe('the player\'s notes', () => {
  test('arrows and circles are read from [%cal] and [%csl], odd items left out', () => {
    assert.deepEqual(shapesOf(['good [%cal Ge2e4, Rd8d1,Xa1a2,Ga1a1,Bh9h1] [%csl Yf3,Gz9]', '[%clk 0:01:00]', '[%csl Rb2]']), {
      arrows: [{ colour: 'G', from: 'e2', to: 'e4' }, { colour: 'R', from: 'd8', to: 'd1' }],
      circles: [{ colour: 'Y', square: 'f3' }, { colour: 'R', square: 'b2' }],
    });
    assert.deepEqual(shapesOf([]), { arrows: [], circles: [] });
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
    const { fileURLToPath } = await import('node:url');
    const { Chess } = await import('chess.js');
    const { buildTable, positionKey, readVolume } = await import('../public/js/openings_table.js');
    const folder = new URL('../public/data/openings/', import.meta.url);
    const rows = ['a', 'b', 'c', 'd', 'e'].flatMap((volume) => readVolume(readFileSync(fileURLToPath(new URL(`${volume}.tsv`, folder)), 'utf8')));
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
    const { castlingOffered, enPassantOffered, placementOf, setupFen, setupProblem, squaresOf } = await import('../public/js/position_setup.js');
    const start = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR';
    assert.equal(placementOf(squaresOf(start)), start);
    assert.deepEqual(castlingOffered(squaresOf(start)), ['K', 'Q', 'k', 'q']);
    assert.deepEqual(castlingOffered(squaresOf('r3k3/8/8/8/8/8/8/4K2R')), ['K', 'q']);
    // After 1. e4 ... 4. e5 d5: White may take on d6; f7-f5 would give f6 too.
    const passant = squaresOf('rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR');
    assert.deepEqual(enPassantOffered(passant, 'w'), ['d6', 'f6']);
    assert.deepEqual(enPassantOffered(passant, 'b'), []);
    assert.deepEqual(enPassantOffered(squaresOf('4k3/8/8/3pP3/8/8/8/4K3'), 'w'), ['d6']);
    assert.deepEqual(enPassantOffered(squaresOf('4k3/3p4/8/3pP3/8/8/8/4K3'), 'w'), []);
    assert.equal(setupFen({ board: squaresOf('r3k3/8/8/8/8/8/8/4K2R'), side: 'b', castling: 'KQkq', enPassant: 'e3' }),
      'r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1');
    assert.equal(setupFen({ board: passant, side: 'w', castling: 'KQkq', enPassant: 'f6' }),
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
